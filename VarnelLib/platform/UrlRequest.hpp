#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header lookup ignoring the case of the name, as HTTP does.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);

// A request as the URL loading system and the web view's handlers see it.
struct UrlRequest {
    std::string url;
    std::string method = "GET";
    HeaderList headers;
    std::string body;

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
