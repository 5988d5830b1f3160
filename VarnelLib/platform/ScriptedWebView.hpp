#pragma once

#include "platform/WebView.hpp"
#include "platform/WebViewDelegate.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

// A web view for tests: records every evaluated line and load, answers evaluations through a
// script of its own, and lets tests play navigations and page loads through the delegate.
class ScriptedWebView : public WebView {
public:
    using Responder = std::function<std::string(const std::string& script)>;

    struct Load {
        std::string url; // empty for an HTML string
        std::string html;
        std::optional<std::string> baseUrl;
        std::chrono::seconds timeout { 0 };
    };

    std::string stringByEvaluatingJavaScript(const std::string& script) override;
    void setDelegate(WebViewDelegate* delegate) override { m_delegate = delegate; }
    void setAppSchemeHandler(AppSchemeHandler handler) override { m_appSchemeHandler = std::move(handler); }
    void loadRequest(const UrlRequest& request, std::chrono::seconds timeout) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl) override;
    std::optional<UrlRequest> request() const override { return m_request; }
    void setSwitches(const WebViewSwitches& switches) override { m_switches = switches; }
    const WebViewSwitches& switches() const override { return m_switches; }
    void setBackgroundColor(double red, double green, double blue) override;

    void setResponder(Responder responder) { m_responder = std::move(responder); }
    const std::vector<std::string>& evaluated() const { return m_evaluated; }
    void clearEvaluated() { m_evaluated.clear(); }
    const std::vector<Load>& loads() const { return m_loads; }
    WebViewDelegate* delegate() const { return m_delegate; }
    const AppSchemeHandler& appSchemeHandler() const { return m_appSchemeHandler; }
    std::optional<std::array<double, 3>> backgroundColor() const { return m_backgroundColor; }

    // Asks the delegate about a navigation; when allowed, the URL becomes the shown document.
    bool navigate(const std::string& url, NavigationType type = NavigationType::Other);
    // Plays a whole page load of the URL: policy, start and finish.
    bool loadPage(const std::string& url, NavigationType type = NavigationType::Other);
    void setUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }

private:
    Responder m_responder;
    std::vector<std::string> m_evaluated;
    std::vector<Load> m_loads;
    WebViewDelegate* m_delegate = nullptr;
    AppSchemeHandler m_appSchemeHandler;
    std::optional<UrlRequest> m_request;
    WebViewSwitches m_switches;
    std::optional<std::array<double, 3>> m_backgroundColor;
    std::string m_userAgent = "Mozilla/5.0 (X11; Linux x86_64) ScriptedWebView";
};

} // namespace varnel::platform
