#pragma once

#include "platform/UrlRequest.hpp"

#include <string>

namespace varnel::platform {

// Why the web view is about to load a request.
enum class NavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other,
};

// Receives the web view's navigation questions and page load events, on the main thread.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Whether the web view may load the request.
    virtual bool shouldStartLoadWithRequest(const UrlRequest& request, NavigationType navigationType) = 0;
    virtual void webViewDidStartLoad() = 0;
    virtual void webViewDidFinishLoad() = 0;
    virtual void didFailLoadWithError(const std::string& errorDescription) = 0;
};

} // namespace varnel::platform
