#pragma once

#include "platform/WebView.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace varnel::platform {

// The container's web view on WebKitGTK. The bundle's web folder is served under the app
// scheme; every request of that scheme is first offered to the app scheme handler.
class WebKitWebView : public WebView {
public:
    struct Options {
        std::string webFolderPath;
        // Website data (local storage, IndexedDB, cookies): the container's choice; empty: WebKit's default.
        std::string dataDirectory;
        std::string cacheDirectory; // WebKit's caches; empty: "Caches" in the data directory
        std::string extensionDirectory; // the web-process extension's folder; empty: none
        // Host patterns handed to the web-process extension; nothing: no configured hosts.
        std::optional<std::vector<std::string>> externalHosts;
        bool debug = false; // inspector on right click, console messages on stdout
    };

    explicit WebKitWebView(const Options& options);
    ~WebKitWebView() override;
    WebKitWebView(const WebKitWebView&) = delete;
    WebKitWebView& operator=(const WebKitWebView&) = delete;

    std::string stringByEvaluatingJavaScript(const std::string& script) override;
    void setDelegate(WebViewDelegate* delegate) override { m_delegate = delegate; }
    void setAppSchemeHandler(AppSchemeHandler handler) override { m_appSchemeHandler = std::move(handler); }
    void loadRequest(const UrlRequest& request, std::chrono::seconds timeout) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl) override;
    std::optional<UrlRequest> request() const override { return m_request; }
    void setSwitches(const WebViewSwitches& switches) override;
    const WebViewSwitches& switches() const override { return m_switches; }
    void setBackgroundColor(double red, double green, double blue) override;

    GtkWidget* widget() const;
    // Writes what the view shows to a PNG file, then calls done with whether it worked.
    void snapshot(const std::string& pngPath, std::function<void(bool)> done);

private:
    static void handleSchemeRequest(WebKitURISchemeRequest* request, void* self);
    void answerSchemeRequest(WebKitURISchemeRequest* request);
    std::optional<LocalAnswer> serveFile(const std::string& path) const;
    std::string userAgent() const;

    static int onDecidePolicy(::WebKitWebView*, void* decision, int type, void* self);
    static void onLoadChanged(::WebKitWebView*, int event, void* self);
    static int onLoadFailed(::WebKitWebView*, int event, const char* uri, void* error, void* self);
    static void onWebProcessTerminated(::WebKitWebView*, int reason, void* self);
    bool decideNavigation(void* navigationDecision, bool newWindow);

    Options m_options;
    WebKitWebContext* m_context = nullptr;
    ::WebKitWebView* m_view = nullptr;
    WebViewDelegate* m_delegate = nullptr;
    AppSchemeHandler m_appSchemeHandler;
    std::optional<UrlRequest> m_request;
    WebViewSwitches m_switches;
    bool m_loadFailed = false;
};

} // namespace varnel::platform
