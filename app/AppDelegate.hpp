#pragma once

#include "MainViewController.hpp"
#include "container/VNLViewController.hpp"
#include "container/VNLViewControllerProvider.hpp"
#include "platform/ClassFactory.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnel {

namespace platform {
class AppWindow;
}
// The application's delegate: makes the container, passes on launch URLs and settles the
// status bar orientation.
class AppDelegate : public platform::DynamicObject, public VNLViewControllerProvider {
public:
    AppDelegate(platform::AppWindow& window, VNLViewController::WebViewFactory webViewFactory);
    ~AppDelegate() override;

    bool applicationDidFinishLaunching(const std::optional<std::string>& launchUrl);
    // Hands a URL that opens the application to the page and to the plugins.
    bool applicationHandleOpenURL(const std::optional<std::string>& url);
    static int supportedInterfaceOrientationsForWindow() { return 30; }

    // The orientation the status bar must be forced to, or nothing when the current one is fine.
    static std::optional<int> statusBarOrientationToForce(int deviceOrientation, int statusBarOrientation,
                                                          const std::function<bool(int)>& supports);
    // A double-quoted script string literal of the text.
    static std::string quotedScriptString(const std::string& text);

    platform::AppWindow& window() const { return m_window; }
    MainViewController* viewController() const override { return m_viewController.get(); }

private:
    void settleStatusBarOrientation();

    platform::AppWindow& m_window;
    VNLViewController::WebViewFactory m_webViewFactory;
    std::unique_ptr<MainViewController> m_viewController;
};

} // namespace varnel
