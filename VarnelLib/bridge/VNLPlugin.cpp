/*
 * Gives each plugin its shared plumbing. Initialisation subscribes the plugin once to four
 * notifications whose handlers call its virtual hooks. Results go back to the page as script lines
 * through the command delegate. Named actions are looked up in the maps that registerAction fills.
 * The observer lambdas capture this, so the destructor removes them, while delayed main-thread
 * tasks check a weak reference and the disposed flag instead. dispose only drops the non-owning
 * pointers and marks the plugin; its observers stay until destruction.
 */
#include "bridge/VNLPlugin.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WebView.hpp"

namespace varnel {

namespace {
// Process-wide and not owned: every plugin sees the same pointer, which stays null until
// setAppDelegate is called.
platform::DynamicObject* g_appDelegate = nullptr;
}

VNLPlugin::VNLPlugin() = default;

// Each observer lambda captures this; without removal, a later notification would call into a
// destroyed plugin.
VNLPlugin::~VNLPlugin()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : m_observers)
        center.removeObserver(token);
}

void VNLPlugin::initWithWebView(platform::WebView* webView)
{
    observeNotifications();
    m_webView = webView;
    m_hasPendingOperation = false;
}

// initWithWebView is virtual, so an override runs here before the new settings are stored and
// cannot read them yet.
void VNLPlugin::initWithWebViewSettings(platform::WebView* webView, Json settings)
{
    initWithWebView(webView);
    m_settings = std::move(settings);
    m_hasPendingOperation = false;
}

void VNLPlugin::observeNotifications()
{
    // Makes repeated initialisation harmless: a second call adds no duplicate observers, so each
    // hook runs once per notification.
    if (!m_observers.empty())
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(UIApplicationWillTerminateNotification,
                                             [this](const platform::Notification&) { onAppTerminate(); }));
    m_observers.push_back(center.addObserver(UIApplicationDidReceiveMemoryWarningNotification,
                                             [this](const platform::Notification&) { onMemoryWarning(); }));
    m_observers.push_back(center.addObserver(VNLPluginHandleOpenURLNotification,
                                             [this](const platform::Notification& n) { handleOpenURL(n); }));
    m_observers.push_back(center.addObserver(VNLPluginResetNotification,
                                             [this](const platform::Notification&) { onReset(); }));
}

void VNLPlugin::dispose()
{
    m_viewController = nullptr;
    m_commandDelegate = nullptr;
    m_webView = nullptr;
    m_disposed = true;
}

void VNLPlugin::runOnMainLater(std::chrono::milliseconds delay, std::function<void()> task)
{
    // Only a weak reference goes into the task. Once the plugin and its m_lifetime are destroyed,
    // lock() yields null and the captured this is never touched.
    std::weak_ptr<int> alive = m_lifetime;
    platform::RunLoop::postToMainAfter(delay, [this, alive, task = std::move(task)] {
        if (alive.lock() && !m_disposed)
            task();
    });
}

void VNLPlugin::handleOpenURL(const platform::Notification&)
{
}

platform::DynamicObject* VNLPlugin::appDelegate()
{
    return g_appDelegate;
}

void VNLPlugin::setAppDelegate(platform::DynamicObject* delegate)
{
    g_appDelegate = delegate;
}

std::string VNLPlugin::writeJavascript(const std::string& script)
{
    if (!m_webView)
        return {};
    return m_webView->stringByEvaluatingJavaScript(script);
}

// Sends nothing when no command delegate is set. The answer is an empty string in every case, so
// it carries no outcome.
std::string VNLPlugin::success(const VNLPluginResult& result, const std::string& callbackId)
{
    if (m_commandDelegate)
        m_commandDelegate->evalJs(result.toSuccessCallbackString(callbackId));
    return {};
}

std::string VNLPlugin::error(const VNLPluginResult& result, const std::string& callbackId)
{
    if (m_commandDelegate)
        m_commandDelegate->evalJs(result.toErrorCallbackString(callbackId));
    return {};
}

void VNLPlugin::callAction(const std::string& name, const VNLInvokedUrlCommand& command)
{
    m_actions.at(name)(command);
}

void VNLPlugin::callLegacyAction(const std::string& name, Json& arguments, std::optional<Json>& options)
{
    m_legacyActions.at(name)(arguments, options);
}

} // namespace varnel
