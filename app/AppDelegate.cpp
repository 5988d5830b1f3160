/*
 * Starts the application and handles its launch events. The constructor registers the delegate
 * with the plugins. On launch it builds and configures the main container, then shows the
 * container's web view. Open-URL events go both to the page's handleOpenURL function and to a
 * plugin notification. The status bar is forced into a supported orientation when the current one
 * is not supported. The destructor detaches the rotation delegate before destroying the container,
 * and it clears the plugin registration only if that registration still points at this delegate.
 */
#include "AppDelegate.hpp"

#include "MainViewController.hpp"
#include "bridge/VNLPlugin.hpp"
#include "platform/AppWindow.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/VNLLog.hpp"
#include "platform/WebView.hpp"

namespace varnel {

AppDelegate::AppDelegate(platform::AppWindow& window, VNLViewController::WebViewFactory webViewFactory)
    : m_window(window)
    , m_webViewFactory(std::move(webViewFactory))
{
    VNLPlugin::setAppDelegate(this);
}

AppDelegate::~AppDelegate()
{
    // The window's rotation delegate points at the container, which is destroyed on the next line,
    // so it has to be detached first.
    m_window.setRotationDelegate(nullptr);
    m_viewController.reset();
    if (VNLPlugin::appDelegate() == this)
        VNLPlugin::setAppDelegate(nullptr);
}

bool AppDelegate::applicationDidFinishLaunching(const std::optional<std::string>& launchUrl)
{
    if (launchUrl)
        VNLLog("rv2600 launchOptions = {}", *launchUrl);
    // Every setting is given before viewDidLoad. Afterwards the web view is put into the window
    // only if viewDidLoad produced one.
    m_viewController = std::make_unique<MainViewController>();
    m_viewController->setWebViewFactory(m_webViewFactory);
    m_viewController->setUseSplashScreen(true);
    m_viewController->setWwwFolderName("www");
    m_viewController->setStartPage("index.html");
    m_viewController->setInvokeString(launchUrl);
    m_viewController->setSplashOverlay(m_window.splashOverlay());
    // The rotation delegate is set before the orientation is settled, because settling asks the
    // container which orientations it supports.
    m_window.setRotationDelegate(m_viewController.get());
    settleStatusBarOrientation();

    m_viewController->viewDidLoad();
    if (m_viewController->webView())
        m_window.showWithContent(*m_viewController->webView());
    return true;
}

std::optional<int> AppDelegate::statusBarOrientationToForce(int deviceOrientation, int statusBarOrientation,
                                                            const std::function<bool(int)>& supports)
{
    // A device orientation of 0 falls back to the status bar's orientation. A value from 1 to 4
    // that the container supports needs no change. For example, device 0 with status bar 3 and
    // supports(3) true gives nothing. Otherwise the first supported orientation in the order 1, 4,
    // 3 is chosen, and 2 is the result when none of those is supported. For example, current 2
    // with only 4 supported gives 4.
    const int current = deviceOrientation == 0 ? statusBarOrientation : deviceOrientation;
    if (current >= 1 && current <= 4 && supports(current))
        return std::nullopt;
    for (int candidate : { 1, 4, 3 })
        if (supports(candidate))
            return candidate;
    return 2;
}

void AppDelegate::settleStatusBarOrientation()
{
    const int device = m_window.deviceOrientation();
    // This value is computed again here only for the log line.
    const int current = device == 0 ? m_window.statusBarOrientation() : device;
    auto forced = statusBarOrientationToForce(device, m_window.statusBarOrientation(),
                                              [this](int orientation) { return m_viewController->supportsOrientation(orientation); });
    if (!forced)
        return;
    VNLLog("AppDelegate forcing status bar to: {} from: {}", *forced, current);
    m_window.setStatusBarOrientation(*forced);
}

bool AppDelegate::applicationHandleOpenURL(const std::optional<std::string>& url)
{
    if (!url)
        return false;
    // The page is called only when a web view exists. The notification is posted in every case, so
    // plugins still get the URL.
    if (m_viewController && m_viewController->webView())
        m_viewController->webView()->stringByEvaluatingJavaScript("handleOpenURL(" + quotedScriptString(*url) + ");");
    platform::NotificationCenter::defaultCenter().post(VNLPluginHandleOpenURLNotification, *url);
    return true;
}

std::string AppDelegate::quotedScriptString(const std::string& text)
{
    std::string quoted = "\"";
    // Backslash, double quote, CR and LF are escaped byte by byte. Every other byte is copied
    // unchanged, including multi-byte UTF-8 sequences.
    for (char c : text) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    // U+2028 and U+2029 end a line inside a script string as well.
    for (const char* separator : { "\xE2\x80\xA8", "\xE2\x80\xA9" }) {
        // Each three-byte separator becomes six ASCII characters. The search resumes at the same
        // offset, and the replacement text contains no 0xE2 byte, so it can never be matched
        // again.
        for (size_t at = quoted.find(separator); at != std::string::npos; at = quoted.find(separator, at))
            quoted.replace(at, 3, separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
    }
    return quoted + "\"";
}

} // namespace varnel
