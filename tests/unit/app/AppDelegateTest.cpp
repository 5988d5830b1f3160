/*
 * Tests the application shell in two ways: the pure rule that picks a status bar orientation to
 * force, and AppDelegate's launch and open-URL paths against a fake window and a scripted web
 * view. Shell builds a fresh platform rooted at a temporary home and the basic fixture bundle, and
 * registers the built-in plugins. It then hands AppDelegate a factory that records the web view it
 * makes, so tests can inspect what was loaded and evaluated. The open-URL test also observes the
 * default notification center to check the order of page call and plugin notification.
 */
#include "AppDelegate.hpp"
#include "MainViewController.hpp"
#include "bridge/VNLPlugin.hpp"
#include "platform/AppWindow.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScriptedWebView.hpp"
#include "platform/VNLLog.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "support/TestBed.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Stands in for the real window: it records the view it was asked to show and reports whatever
// orientations the test sets, so the delegate's decisions can be read back without a display.
class FakeWindow : public platform::AppWindow {
public:
    void showWithContent(platform::WebView& webView) override { shown = &webView; }
    int deviceOrientation() const override { return device; }
    int statusBarOrientation() const override { return statusBar; }
    void setStatusBarOrientation(int orientation) override { statusBar = orientation; }

    platform::WebView* shown = nullptr;
    int device = 0;
    int statusBar = 1;
};

struct Shell {
    // The defaults 0 and 1 are the pair the launch test expects to leave the status bar alone.
    explicit Shell(int device = 0, int statusBar = 1)
        : platform(platform::Platform::Options { test::fixturePath("bundles/basic"), home.path(), true })
    {
        registerBuiltinPlugins();
        window.device = device;
        window.statusBar = statusBar;
        // The factory runs only when the delegate builds its view, so webView stays null until
        // then; each test reads it only after launching.
        delegate = std::make_unique<AppDelegate>(window, [this] {
            auto view = std::make_unique<platform::ScriptedWebView>();
            webView = view.get();
            return view;
        });
    }
    // Must stay declared before platform: members are built in declaration order and platform's
    // initializer reads home.path(), and in reverse order the platform is torn down before the
    // folder.
    test::TemporaryFolder home;
    platform::Platform platform;
    FakeWindow window;
    platform::ScriptedWebView* webView = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

TEST(ApplicationShell, StatusBarOrientationRule)
{
    struct Case {
        int device;
        int statusBar;
        std::vector<int> supported;
        std::optional<int> forced;
    };
    // Each row gives device and current status bar orientation, the orientations the app supports,
    // and the one the rule must force, or nullopt to keep the current one. The row {3,1,{1},1}
    // expects 1 to be forced even though the status bar is already 1.
    const Case cases[] = {
        { 0, 1, { 1 }, std::nullopt },
        { 3, 1, { 1 }, 1 },
        { 0, 1, { 3 }, 3 },
        { 2, 1, { 4, 3 }, 4 },
        { 5, 1, { 2 }, 2 }, // face up is no interface orientation; upside down is the last resort
        { 4, 1, { 1, 4 }, std::nullopt },
    };
    for (const auto& c : cases) {
        // Answers membership in the row's list, standing in for the app's supported orientations.
        auto supports = [&](int o) { return std::find(c.supported.begin(), c.supported.end(), o) != c.supported.end(); };
        EXPECT_EQ(AppDelegate::statusBarOrientationToForce(c.device, c.statusBar, supports), c.forced)
            << c.device << "/" << c.statusBar;
    }
}

TEST(ApplicationShell, LaunchSettlesTheStatusBarAndShowsTheContainer)
{
    {
        LogCapture log;
        Shell shell(0, 1);
        // With no launch URL the launch succeeds, shows exactly the view the factory made and
        // loads the start page once.
        EXPECT_TRUE(shell.delegate->applicationDidFinishLaunching(std::nullopt));
        EXPECT_FALSE(log.contains("AppDelegate forcing status bar"));
        EXPECT_EQ(shell.window.shown, shell.webView);
        ASSERT_EQ(shell.webView->loads().size(), 1u);
        EXPECT_EQ(shell.webView->loads()[0].url, "app://localhost/index.html");
        EXPECT_TRUE(shell.delegate->viewController()->useSplashScreen());
    }
    // The braces above destroy the first shell and its log capture before this one is built, so
    // the two never overlap.
    LogCapture log;
    Shell shell(3, 1);
    shell.delegate->applicationDidFinishLaunching(std::nullopt);
    EXPECT_TRUE(log.contains("AppDelegate forcing status bar to: 1 from: 3"));
    EXPECT_EQ(shell.window.statusBar, 1);
}

TEST(ApplicationShell, LaunchUrlReachesThePageAfterTheLoad)
{
    LogCapture log;
    Shell shell;
    // The URL holds a quote, a backslash and a newline so the test can check how each is escaped
    // inside a JavaScript string literal.
    const std::string url = "showcase://open?text=\"quoted\"\\path\nline";
    shell.delegate->applicationDidFinishLaunching(url);
    EXPECT_TRUE(log.contains("rv2600 launchOptions = " + url));
    EXPECT_EQ(shell.delegate->viewController()->invokeString(), url);

    // Clears what launch evaluated so the first script seen after the page load is the
    // invokeString assignment.
    shell.webView->clearEvaluated();
    ASSERT_TRUE(shell.webView->loadPage("app://localhost/index.html"));
    EXPECT_TRUE(log.contains("DEPRECATED: window.invokeString - use the window.handleOpenURL(url) function instead, "
                             "which is always called when the app is launched through a custom scheme url."));
    ASSERT_FALSE(shell.webView->evaluated().empty());
    EXPECT_EQ(shell.webView->evaluated()[0],
              "var invokeString = \"showcase://open?text=\\\"quoted\\\"\\\\path\\nline\";");
    EXPECT_EQ(shell.webView->backgroundColor(), (std::array<double, 3> { 0, 0, 0 }));
    EXPECT_EQ(shell.delegate->viewController()->finishedLoads(), 1);
}

TEST(ApplicationShell, HandleOpenURLCallsThePageThenThePlugins)
{
    Shell shell;
    shell.delegate->applicationDidFinishLaunching(std::nullopt);
    // Runs what launch posted so those scripts are cleared with the rest and only the
    // handleOpenURL call is left to check.
    platform::RunLoop::runPending();
    shell.webView->clearEvaluated();
    std::vector<std::string> posted;
    // The count is checked inside the observer, so it proves the page script was already evaluated
    // when the notification went out.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        VNLPluginHandleOpenURLNotification, [&](const platform::Notification& n) {
            EXPECT_EQ(shell.webView->evaluated().size(), 1u) << "the page is called first";
            posted.push_back(std::any_cast<std::string>(n.object));
        });
    // A missing URL is refused, and the single evaluated line and single posted value below show
    // it neither called the page nor posted.
    EXPECT_FALSE(shell.delegate->applicationHandleOpenURL(std::nullopt));
    EXPECT_TRUE(shell.delegate->applicationHandleOpenURL("showcase://x?a=\"b\""));
    // Removed before the locals the observer captures go out of scope.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(shell.webView->evaluated().size(), 1u);
    EXPECT_EQ(shell.webView->evaluated()[0], "handleOpenURL(\"showcase://x?a=\\\"b\\\"\");");
    EXPECT_EQ(posted, std::vector<std::string> { "showcase://x?a=\"b\"" });
    EXPECT_EQ(AppDelegate::supportedInterfaceOrientationsForWindow(), 30);
}

} // namespace
} // namespace varnel
