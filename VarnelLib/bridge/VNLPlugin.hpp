/*
 * Declares the plugin base. Named actions are stored as type-erased callables that downcast this
 * to the registering subclass, and callers check respondsToAction or respondsToLegacyAction before
 * calling. The web view, container and command delegate pointers are set from outside and are not
 * owned. Copying is deleted because stored actions, notification observers and delayed tasks all
 * refer to this particular object.
 */
#pragma once

#include "platform/ClassFactory.hpp"
#include "platform/Json.hpp"
#include "platform/NotificationCenter.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnel {

namespace platform {
class WebView;
}
class VNLCommandDelegate;
class VNLInvokedUrlCommand;
class VNLPluginContainer;
class VNLPluginResult;

// Notification names each initialised plugin observes; these two reach handleOpenURL and onReset,
// the next two onAppTerminate and onMemoryWarning.
inline constexpr const char* VNLPluginHandleOpenURLNotification = "VNLPluginHandleOpenURLNotification";
inline constexpr const char* VNLPluginResetNotification = "VNLPluginResetNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// The base of every plugin. Subclasses register their actions by name in their constructor and
// override the initialiser, dispose and the life-cycle hooks as they need.
class VNLPlugin : public platform::DynamicObject {
public:
    using Action = std::function<void(const VNLInvokedUrlCommand&)>;
    using LegacyAction = std::function<void(Json& arguments, std::optional<Json>& options)>;

    VNLPlugin();
    ~VNLPlugin() override;
    VNLPlugin(const VNLPlugin&) = delete;
    VNLPlugin& operator=(const VNLPlugin&) = delete;

    // Starts observing the plugin notifications and sets the web view. Overrides call this first.
    virtual void initWithWebView(platform::WebView* webView);
    void initWithWebViewSettings(platform::WebView* webView, Json settings);

    virtual void dispose();
    virtual void handleOpenURL(const platform::Notification& notification);
    virtual void onAppTerminate() { }
    virtual void onMemoryWarning() { }
    virtual void onReset() { }

    // The application's delegate, installed by the application shell.
    static platform::DynamicObject* appDelegate();
    static void setAppDelegate(platform::DynamicObject* delegate);

    // Evaluates script directly in the web view and answers its value; main thread only.
    std::string writeJavascript(const std::string& script);
    std::string success(const VNLPluginResult& result, const std::string& callbackId);
    std::string error(const VNLPluginResult& result, const std::string& callbackId);

    platform::WebView* webView() const { return m_webView; }
    void setWebView(platform::WebView* webView) { m_webView = webView; }
    const std::optional<Json>& settings() const { return m_settings; }
    void setSettings(std::optional<Json> settings) { m_settings = std::move(settings); }
    VNLPluginContainer* viewController() const { return m_viewController; }
    void setViewController(VNLPluginContainer* container) { m_viewController = container; }
    VNLCommandDelegate* commandDelegate() const { return m_commandDelegate; }
    void setCommandDelegate(VNLCommandDelegate* delegate) { m_commandDelegate = delegate; }
    // Atomic so other threads may read and set it; both initialisers reset it to false.
    bool hasPendingOperation() const { return m_hasPendingOperation.load(); }
    void setHasPendingOperation(bool pending) { m_hasPendingOperation.store(pending); }

    // Check these before callAction or callLegacyAction, which look names up with at() and so
    // throw std::out_of_range for an unknown one.
    bool respondsToAction(const std::string& name) const { return m_actions.count(name) > 0; }
    bool respondsToLegacyAction(const std::string& name) const { return m_legacyActions.count(name) > 0; }
    void callAction(const std::string& name, const VNLInvokedUrlCommand& command);
    void callLegacyAction(const std::string& name, Json& arguments, std::optional<Json>& options);

protected:
    // Runs the task on the main thread after the delay, unless the plugin is gone or disposed by then.
    void runOnMainLater(std::chrono::milliseconds delay, std::function<void()> task);

    // T must be the plugin's own class or a base of it, because the stored lambda static_casts
    // this to T; registering a name twice replaces the earlier action. Example: VNLLogger's
    // constructor registers "logLevel" with T deduced as VNLLogger.
    template <typename T>
    void registerAction(const std::string& name, void (T::*method)(const VNLInvokedUrlCommand&))
    {
        m_actions[name] = [this, method](const VNLInvokedUrlCommand& command) {
            (static_cast<T*>(this)->*method)(command);
        };
    }
    // Same as registerAction, for the older form whose arguments and options the action may change
    // in place.
    template <typename T>
    void registerLegacyAction(const std::string& name, void (T::*method)(Json&, std::optional<Json>&))
    {
        m_legacyActions[name] = [this, method](Json& arguments, std::optional<Json>& options) {
            (static_cast<T*>(this)->*method)(arguments, options);
        };
    }

private:
    void observeNotifications();

    // Not owned; dispose sets it back to null, after which writeJavascript answers an empty
    // string.
    platform::WebView* m_webView = nullptr;
    std::optional<Json> m_settings;
    VNLPluginContainer* m_viewController = nullptr;
    VNLCommandDelegate* m_commandDelegate = nullptr;
    std::atomic<bool> m_hasPendingOperation { false };
    // Tokens removed in the destructor; a non-empty list means observeNotifications has already
    // run.
    std::vector<platform::NotificationCenter::Token> m_observers;
    // Serves only as the target of weak references in runOnMainLater; the int inside is not read.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    // Set by dispose and not cleared afterwards; delayed tasks are dropped once it is true.
    bool m_disposed = false;
    std::unordered_map<std::string, Action> m_actions;
    std::unordered_map<std::string, LegacyAction> m_legacyActions;
};

} // namespace varnel
