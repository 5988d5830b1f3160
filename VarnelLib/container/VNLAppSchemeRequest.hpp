#pragma once

#include "platform/WebView.hpp"

#include <optional>

namespace varnel {

// Answers the requests of the app scheme that are not files of the web folder: the page's exec
// requests and the page requests that the web process found refused by the whitelist.
class VNLAppSchemeRequest {
public:
    static std::optional<platform::LocalAnswer> answer(const platform::UrlRequest& request);
};

} // namespace varnel
