#pragma once

#include "platform/UrlRequest.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace varnel::platform {

class WebViewDelegate;

// The scheme under which the bundle's web folder is served: app://localhost/<path under www>.
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";
std::string appUrlForPath(const std::string& pathUnderWebFolder);
// The path of the page's exec requests, and the path to which the web process rewrites a page
// request that the whitelist refuses (the refused URL travels in the query as "url").
inline constexpr const char* kExecPath = "/!qix_exec";
inline constexpr const char* kRejectedPath = "/!qix_rejected";

// An answer made locally to a request of the app scheme.
struct LocalAnswer {
    UrlResponse response;
    std::string body;
};
// Asked first for every request of the app scheme; nothing means "serve the file".
using AppSchemeHandler = std::function<std::optional<LocalAnswer>(const UrlRequest& request)>;

// Behaviours the container switches from its configuration. A web view applies those its engine
// has and keeps the others as plain switches.
struct WebViewSwitches {
    bool scalesPageToFit = false;
    bool allowsInlineMediaPlayback = false;
    bool mediaPlaybackRequiresUserAction = true;
    bool bounces = true;
    bool keyboardDisplayRequiresUserAction = true;
    bool suppressesIncrementalRendering = false;
};

// The one full-screen web view of a container. Main thread only.
class WebView {
public:
    virtual ~WebView() = default;

    // Evaluates script in the page and waits for its value as text: a string as it is, a
    // number or boolean in its text form, and empty text for undefined, null or an error.
    virtual std::string stringByEvaluatingJavaScript(const std::string& script) = 0;

    // The delegate is not owned; nothing clears it.
    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    virtual void setAppSchemeHandler(AppSchemeHandler handler) = 0;
    virtual void loadRequest(const UrlRequest& request, std::chrono::seconds timeout) = 0;
    // Loads an HTML document made from text; without a base URL it shows as about:blank.
    virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl) = 0;
    // The request of the document the view shows ("User-Agent" among its headers), or nothing
    // before the first document is shown.
    virtual std::optional<UrlRequest> request() const = 0;

    virtual void setSwitches(const WebViewSwitches& switches) = 0;
    virtual const WebViewSwitches& switches() const = 0;
    virtual void setBackgroundColor(double red, double green, double blue) = 0;
};

} // namespace varnel::platform
