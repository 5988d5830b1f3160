#pragma once

#include "platform/UrlRequest.hpp"

#include <string>

namespace varnel {

// The plain-text answer the exec channel gives: no header fields, unknown length, UTF-8.
class VNLHTTPURLResponse : public platform::UrlResponse {
public:
    static VNLHTTPURLResponse initWithBlankResponse(const std::string& url) { return { url, 200 }; }
    static VNLHTTPURLResponse initWithUnauthorizedURL(const std::string& url) { return { url, 401 }; }

    void setStatusCode(int code) { statusCode = code; }

private:
    VNLHTTPURLResponse(const std::string& answeredUrl, int code)
    {
        url = answeredUrl;
        statusCode = code;
        mimeType = "text/plain";
        expectedContentLength = -1;
        textEncodingName = "UTF-8";
    }
};

} // namespace varnel
