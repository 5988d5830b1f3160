#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::platform {

class UrlBodyStream;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header lookup ignoring the case of the name, as HTTP does.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);

// A request as the URL loading system and the web view's handlers see it.
struct UrlRequest {
    std::string url;
    std::string method = "GET";
    HeaderList headers;
    std::string body;
    // When set, the body is read from this stream instead of `body`.
    std::shared_ptr<UrlBodyStream> bodyStream;
    // Seconds without progress after which the request fails as timed out.
    double timeoutInterval = 60.0;
    // False: the shared cookie jar neither adds cookies to this request nor stores its answer's.
    bool shouldHandleCookies = true;

    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

// The head of an answer to a request.
struct UrlResponse {
    std::string url;
    int statusCode = 200;
    std::string mimeType;
    int64_t expectedContentLength = -1;
    std::string textEncodingName;
    HeaderList headers;

    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

} // namespace varnel::platform
