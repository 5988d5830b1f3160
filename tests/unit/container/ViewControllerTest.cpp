#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLPlugin.hpp"
#include "platform/AppHome.hpp"
#include "platform/ApplicationNotifications.hpp"
#include "platform/ExternalOpener.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PropertyList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "support/TestBed.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using platform::NavigationType;
using platform::NotificationCenter;
using test::TemporaryFolder;
using test::TestBed;

// Replaces the platform's external opener: canOpenURL answers the fixed flag given at
// construction, and openURL only appends the URL to a vector owned by the caller, which must
// outlive the opener.
class RecordingOpener : public platform::ExternalOpener {
public:
    explicit RecordingOpener(bool canOpen, std::vector<std::string>* opened)
        : m_canOpen(canOpen)
        , m_opened(opened)
    {
    }
    bool canOpenURL(const std::string&) override { return m_canOpen; }
    void openURL(const std::string& url) override { m_opened->push_back(url); }

private:
    bool m_canOpen;
    // Not owned; in these tests it points at ContainerOnBundle::opened.
    std::vector<std::string>* m_opened;
};

// A bundle in a temporary folder: the basic fixture's Info.plist and www, with the given
// configuration keys added to its Varnel.plist.
class ConfiguredBundle {
public:
    // Reads the fixture's own Varnel.plist rather than the copy, overwrites or adds each top-level
    // key of extraSettings, and writes the result over the copied file. With withStartPage false,
    // www/index.html is deleted so that the container meets a bundle without a start page.
    explicit ConfiguredBundle(const Json& extraSettings, bool withStartPage = true)
    {
        const fs::path fixture = test::fixturePath("bundles/basic");
        // The temporary folder already exists, so the recursive copy puts the fixture's contents
        // inside it.
        fs::copy(fixture, m_folder.path(), fs::copy_options::recursive);
        auto settings = platform::PropertyList::readFile((fixture / "Varnel.plist").string()).value();
        for (const auto& [key, value] : extraSettings.items())
            settings[key] = value;
        platform::PropertyList::writeFile((fs::path(m_folder.path()) / "Varnel.plist").string(), settings);
        if (!withStartPage)
            fs::remove(fs::path(m_folder.path()) / "www" / "index.html");
    }
    const std::string& path() const { return m_folder.path(); }

private:
    TemporaryFolder m_folder;
};

// Construction order follows declaration order: bundle must exist before bed, because bed is built
// from bundle.path(). The opener is installed before viewDidLoad so that any navigation caused by
// loading already goes through the recording opener, and canOpen decides what canOpenURL answers.
struct ContainerOnBundle {
    explicit ContainerOnBundle(const Json& extraSettings = Json::object(), bool withStartPage = true, bool canOpen = true)
        : bundle(extraSettings, withStartPage)
        , bed(bundle.path())
    {
        bed.container().setExternalOpener(std::make_unique<RecordingOpener>(canOpen, &opened));
        bed.container().viewDidLoad();
    }
    ConfiguredBundle bundle;
    TestBed bed;
    std::vector<std::string> opened;
};

// An absent key yields cloud, and string values pass through without logging. Booleans log the
// deprecation line and map true to cloud and false to none.
TEST(WebContainer, BackupTypeComesFromTheConfigurationWithADeprecationLogForBooleans)
{
    struct Case {
        Json settings;
        std::string expected;
        bool deprecated;
    };
    const Case cases[] = {
        { Json::object(), "cloud", false },
        { { { "BackupWebStorage", true } }, "cloud", true },
        { { { "BackupWebStorage", false } }, "none", true },
        { { { "BackupWebStorage", "local" } }, "local", false },
        { { { "BackupWebStorage", "none" } }, "none", false },
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so each case sees only the log lines of its own call.
        LogCapture log;
        EXPECT_EQ(VNLViewController::backupTypeFromSettings(c.settings), c.expected) << c.settings.dump();
        EXPECT_EQ(log.contains("Deprecated: BackupWebStorage boolean property is a string property now (none, local, "
                               "cloud). A boolean value of 'true' will be mapped to 'cloud'. Consult the docs: "),
                  c.deprecated)
            << c.settings.dump();
    }
}

TEST(WebContainer, ViewDidLoadLoadsTheStartPageUnderTheAppScheme)
{
    ContainerOnBundle c;
    const auto& loads = c.bed.webView().loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url, "app://localhost/index.html");
    EXPECT_EQ(loads[0].timeout, std::chrono::seconds(20));
    EXPECT_EQ(c.bed.webView().delegate(), &c.bed.container());
    EXPECT_FALSE(c.bed.container().loadFromString());
    EXPECT_TRUE(c.bed.container().initialized());
}

// loadFromString acts as a one-shot flag. The HTML error page has no base URL, and the first
// navigation after it is allowed and clears the flag. The same navigation afterwards is refused,
// as about:blank normally is.
TEST(WebContainer, AMissingStartPageIsShownAsAnErrorPageThatPassesThePolicyOnce)
{
    LogCapture log;
    ContainerOnBundle c(Json::object(), false);
    const std::string error = "ERROR: Start Page at 'www/index.html' was not found.";
    EXPECT_TRUE(log.contains(error));
    const auto& loads = c.bed.webView().loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].html, "<html><body> " + error + " </body></html>");
    EXPECT_FALSE(loads[0].baseUrl.has_value());
    EXPECT_TRUE(c.bed.container().loadFromString());
    EXPECT_TRUE(c.bed.webView().navigate("about:blank"));
    EXPECT_FALSE(c.bed.container().loadFromString());
    EXPECT_FALSE(c.bed.webView().navigate("about:blank"));
}

// With LinkClicked, the app, file, tel and data schemes pass the policy, while about:blank is
// refused in either letter case; none of these reaches the external opener.
TEST(WebContainer, NavigationPolicyOfSchemesOutsideTheWhitelist)
{
    ContainerOnBundle c;
    auto& view = c.bed.webView();
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        { "app://localhost/page2.html", true },
        { "file:///tmp/page.html", true },
        { "tel:+123456", true },
        { "data:text/html,hello", true },
        { "about:blank", false },
        { "ABOUT:blank", false },
    };
    for (const auto& navigation : cases)
        EXPECT_EQ(view.navigate(navigation.url, NavigationType::LinkClicked), navigation.allowed) << navigation.url;
    EXPECT_TRUE(c.opened.empty());
}

TEST(WebContainer, AQixUrlFetchesCommandsAndIsRefused)
{
    ContainerOnBundle c;
    auto& view = c.bed.webView();
    view.setResponder([](const std::string& script) {
        return script == "varnel.require('varnel/exec').nativeFetchMessages()" ? R"([["cb1","Echo","echo",["hi"]]])"
                                                                                : "";
    });
    // Drops the scripts evaluated during viewDidLoad, so the indexes below count only what the qix
    // navigation evaluated.
    view.clearEvaluated();
    EXPECT_FALSE(view.navigate("qix://ready/1", NavigationType::Other));
    ASSERT_EQ(view.evaluated().size(), 2u);
    EXPECT_EQ(view.evaluated()[0], "varnel.require('varnel/exec').nativeFetchMessages()");
    EXPECT_EQ(view.evaluated()[1], "varnel.require('varnel/exec').nativeCallback('cb1',1,\"hi\",0)");
}

// Runs the same unhandled URL with canOpenURL answering true and then false. The navigation is
// refused and logged in both runs. The URL goes to the opener when it can be opened; otherwise it
// is posted as VNLPluginHandleOpenURLNotification with the URL as the notification's object.
TEST(WebContainer, UnhandledSchemesOpenOutsideOrGoToThePlugins)
{
    for (bool canOpen : { true, false }) {
        LogCapture log;
        ContainerOnBundle c(Json::object(), true, canOpen);
        std::vector<std::string> posted;
        auto token = NotificationCenter::defaultCenter().addObserver(
            VNLPluginHandleOpenURLNotification,
            [&](const platform::Notification& n) { posted.push_back(std::any_cast<std::string>(n.object)); });
        EXPECT_FALSE(c.bed.webView().navigate("mailto:someone@example.org", NavigationType::LinkClicked));
        // Removed within the iteration, because the observer's lambda refers to posted, which goes
        // out of scope at the end of each pass.
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_TRUE(log.contains("AppDelegate::shouldStartLoadWithRequest: Received Unhandled URL mailto:someone@example.org"));
        EXPECT_EQ(c.opened, canOpen ? std::vector<std::string> { "mailto:someone@example.org" } : std::vector<std::string> {});
        EXPECT_EQ(posted, canOpen ? std::vector<std::string> {} : std::vector<std::string> { "mailto:someone@example.org" });
    }
}

// A whitelisted http URL is allowed with Other while nothing is shown, and with LinkClicked. Once
// an allowed navigation has put a page in the view, an Other navigation to it is refused and
// handed to the opener instead.
TEST(WebContainer, WhitelistedUrlsOpenInsideForLinksAndOutsideForOtherNavigations)
{
    const std::string url = "http://127.0.0.1:8080/page.html";
    {
        ContainerOnBundle c;
        auto& view = c.bed.webView();
        EXPECT_TRUE(view.navigate(url, NavigationType::Other)) << "nothing shown yet: stays inside";
        EXPECT_TRUE(view.navigate(url, NavigationType::LinkClicked));
        EXPECT_TRUE(c.opened.empty());
        EXPECT_FALSE(view.navigate(url, NavigationType::Other));
        EXPECT_EQ(c.opened, std::vector<std::string> { url });
    }
    {
        LogCapture log;
        // With OpenAllWhitelistURLsInWebView true, an Other navigation stays inside even after a
        // page is shown, and the reason is logged.
        ContainerOnBundle c(Json { { "OpenAllWhitelistURLsInWebView", true } });
        auto& view = c.bed.webView();
        ASSERT_TRUE(view.navigate("app://localhost/index.html"));
        EXPECT_TRUE(view.navigate(url, NavigationType::Other));
        EXPECT_TRUE(c.opened.empty());
        EXPECT_TRUE(log.contains("OpenAllWhitelistURLsInWebView set: opening in webview"));
    }
    {
        LogCapture log;
        ContainerOnBundle c;
        // A host outside the whitelist is refused and logged as a whitelist rejection, and it does
        // not go to the opener.
        EXPECT_FALSE(c.bed.webView().navigate("https://refused.example.org/", NavigationType::LinkClicked));
        EXPECT_TRUE(log.contains("ERROR whitelist rejection: url='https://refused.example.org/'"));
        EXPECT_TRUE(c.opened.empty());
    }
}

TEST(WebContainer, PageLoadResetsThePluginsAndSendsTheNativeReadyLine)
{
    ContainerOnBundle c;
    auto& container = c.bed.container();
    auto& view = c.bed.webView();
    // Sets the flush request id to 5 so the test can check that loading a page resets it to 0.
    container.commandQueue()->maybeFetchCommandsFromJs(5);
    ASSERT_EQ(container.commandQueue()->lastCommandQueueFlushRequestId(), 5);
    int resets = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(VNLPluginResetNotification,
                                                                 [&](const platform::Notification&) { ++resets; });
    view.clearEvaluated();
    ASSERT_TRUE(view.loadPage("app://localhost/index.html"));
    NotificationCenter::defaultCenter().removeObserver(token);
    // Loading the page must post VNLPluginResetNotification exactly once.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(container.commandQueue()->lastCommandQueueFlushRequestId(), 0);

    // The native-ready script is scheduled on the run loop rather than evaluated inside loadPage,
    // so it appears only after runPending. It carries the container's identity as
    // varnel.iOSVCAddr.
    platform::RunLoop::runPending();
    const std::string ready = "varnel.require('varnel/exec').nativeEvalAndFetch(function(){varnel.iOSVCAddr='"
        + std::to_string(container.identity())
        + "';try{varnel.require('varnel/channel').onNativeReady.fire();}catch(e){window._nativeReady = true;}})";
    ASSERT_EQ(view.evaluated().size(), 1u);
    EXPECT_EQ(view.evaluated()[0], ready);

    // The capture starts here, so it holds only what didFailLoadWithError logs, which is the
    // single error line.
    LogCapture log;
    container.didFailLoadWithError("boom");
    EXPECT_EQ(log.lines(), std::vector<std::string> { "Failed to load webpage with error: boom" });
}

TEST(WebContainer, ApplicationEventsBecomePageEvents)
{
    ContainerOnBundle c;
    auto& view = c.bed.webView();
    auto& center = NotificationCenter::defaultCenter();
    auto wrapped = [](const std::string& line) {
        return "varnel.require('varnel/exec').nativeEvalAndFetch(function(){" + line + "})";
    };
    // Runs the pending native-ready script and clears it, so the counts below start from zero.
    platform::RunLoop::runPending();
    view.clearEvaluated();

    center.post(platform::kWillResignActiveNotification);
    center.post(platform::kDidEnterBackgroundNotification);
    // Resign and pause are evaluated before the notification returns.
    ASSERT_EQ(view.evaluated().size(), 2u);
    EXPECT_EQ(view.evaluated()[0], wrapped("varnel.fireDocumentEvent('resign');"));
    EXPECT_EQ(view.evaluated()[1], wrapped("varnel.fireDocumentEvent('pause', null, true);"));

    // Unlike resign and pause, resume and active are only queued by post and are evaluated after
    // runPending. Each event line is wrapped in nativeEvalAndFetch.
    center.post(platform::kWillEnterForegroundNotification);
    center.post(platform::kDidBecomeActiveNotification);
    EXPECT_EQ(view.evaluated().size(), 2u) << "resume and active are scheduled";
    platform::RunLoop::runPending();
    ASSERT_EQ(view.evaluated().size(), 4u);
    EXPECT_EQ(view.evaluated()[2], wrapped("varnel.fireDocumentEvent('resume');"));
    EXPECT_EQ(view.evaluated()[3], wrapped("varnel.fireDocumentEvent('active');"));
}

// On kWillTerminateNotification the container empties home().tmp(), including nested folders. It
// keeps the folder itself and anything outside it, such as Documents/keep.txt, and logs no
// deletion failure.
TEST(WebContainer, TerminationEmptiesTheTemporaryFolder)
{
    ContainerOnBundle c;
    const fs::path tmp = c.bed.platform().home().tmp();
    fs::create_directories(tmp / "nested" / "deeper");
    std::ofstream(tmp / "a.txt") << "a";
    std::ofstream(tmp / "nested" / "deeper" / "b.txt") << "b";
    const fs::path outside = fs::path(c.bed.home()) / "Documents" / "keep.txt";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "keep";

    LogCapture log;
    NotificationCenter::defaultCenter().post(platform::kWillTerminateNotification);
    EXPECT_TRUE(fs::is_directory(tmp));
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(log.contains("Failed to delete"));
}

TEST(WebContainer, MemoryWarningWaitsForPluginsWithPendingOperations)
{
    ContainerOnBundle c;
    auto& container = c.bed.container();
    VNLPlugin* echo = container.getCommandInstance("Echo");
    // Loads a second plugin, so the warning walks more than one plugin instance.
    container.getCommandInstance("Logger");
    ASSERT_NE(echo, nullptr);
    {
        LogCapture log;
        // Returns true and logs nothing while no loaded plugin has a pending operation.
        EXPECT_TRUE(container.didReceiveMemoryWarning());
        EXPECT_TRUE(log.lines().empty());
    }
    // Once Echo reports a pending operation, the posted warning logs the delay naming VNLEcho, and
    // the direct call returns false.
    echo->setHasPendingOperation(true);
    LogCapture log;
    NotificationCenter::defaultCenter().post(platform::kDidReceiveMemoryWarningNotification);
    EXPECT_EQ(log.lines(), std::vector<std::string> {
                               "Plugin 'VNLEcho' has a pending operation, memory purge is delayed for didReceiveMemoryWarning." });
    EXPECT_FALSE(container.didReceiveMemoryWarning());
}

// The defaults are no viewport scaling, no inline media, media needing user action, bounce on,
// keyboard needing user action and incremental rendering not suppressed.
TEST(WebContainer, ConfigurationSwitchesReachTheWebView)
{
    {
        ContainerOnBundle c;
        const auto& s = c.bed.webView().switches();
        EXPECT_FALSE(s.scalesPageToFit);
        EXPECT_FALSE(s.allowsInlineMediaPlayback);
        EXPECT_TRUE(s.mediaPlaybackRequiresUserAction);
        EXPECT_TRUE(s.bounces);
        EXPECT_TRUE(s.keyboardDisplayRequiresUserAction);
        EXPECT_FALSE(s.suppressesIncrementalRendering);
    }
    // Flips every switch using mixed value kinds (a bool, "YES", 0 and "false"), so the
    // configuration reader must accept strings and numbers as booleans.
    ContainerOnBundle c(Json { { "EnableViewportScale", true },
                          { "AllowInlineMediaPlayback", "YES" },
                          { "MediaPlaybackRequiresUserAction", false },
                          { "UIWebViewBounce", 0 },
                          { "KeyboardDisplayRequiresUserAction", "false" },
                          { "SuppressesIncrementalRendering", true } });
    const auto& s = c.bed.webView().switches();
    EXPECT_TRUE(s.scalesPageToFit);
    EXPECT_TRUE(s.allowsInlineMediaPlayback);
    EXPECT_FALSE(s.mediaPlaybackRequiresUserAction);
    EXPECT_FALSE(s.bounces);
    EXPECT_FALSE(s.keyboardDisplayRequiresUserAction);
    EXPECT_TRUE(s.suppressesIncrementalRendering);
}

} // namespace
} // namespace varnel
