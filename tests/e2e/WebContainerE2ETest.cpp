// The real container on the WebKitGTK web view, driven through www/varnel.js.
#include "bridge/VNLCommandQueue.hpp"
#include "container/VNLViewController.hpp"
#include "platform/ApplicationNotifications.hpp"
#include "platform/ExternalOpener.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "platform/linux/WebKitWebView.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "support/E2EBundle.hpp"
#include "support/E2EPage.hpp"
#include "support/E2EWindow.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

namespace varnel {
namespace {

using platform::NavigationType;
using platform::RunLoop;

// One wait limit taken from E2EPage, so every wait in these tests gives up after the same bound.
constexpr auto kBound = E2EPage::kBound;

// Reports every URL as openable and only records it, so tests can check which URLs the container
// handed outside the web view.
class RecordingOpener : public platform::ExternalOpener {
public:
    bool canOpenURL(const std::string&) override { return true; }
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// The container with every navigation decision recorded as it was made.
class RecordingContainer : public VNLViewController {
public:
    // One navigation verdict: the requested URL, how the navigation started, and what the base
    // container decided.
    struct Decision {
        std::string url;
        NavigationType type;
        bool allowed;
    };
    // Asks the base class first and returns its verdict unchanged, so recording never alters the
    // container's behaviour.
    bool shouldStartLoadWithRequest(const platform::UrlRequest& request, NavigationType type) override
    {
        const bool allowed = VNLViewController::shouldStartLoadWithRequest(request, type);
        decisions.push_back({ request.url, type, allowed });
        return allowed;
    }
    // waitForLoads compares against this running total, so callers read it before starting a
    // navigation and then wait for one more.
    void webViewDidFinishLoad() override
    {
        VNLViewController::webViewDidFinishLoad();
        ++finishedLoads;
    }
    // Searches newest first, so when a URL was decided more than once in the shared application
    // the latest verdict wins; nullopt if it was never decided.
    std::optional<Decision> decisionFor(const std::string& url) const
    {
        for (auto it = decisions.rbegin(); it != decisions.rend(); ++it)
            if (it->url == url)
                return *it;
        return std::nullopt;
    }
    std::vector<Decision> decisions;
    int finishedLoads = 0;
};

// A plain HTTP server on 127.0.0.1 that answers every path with a small page, without CORS headers.
class LocalServer {
public:
    // Listens on loopback at port 0 so the system picks a free port, which is then read back from
    // the first reported URI; when no URI is reported the port stays 0.
    LocalServer()
    {
        m_server = soup_server_new(nullptr, nullptr);
        // A null path registers the handler for every path; the 'remote' element lets tests
        // confirm by its text that this page loaded.
        soup_server_add_handler(
            m_server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                const char* body = "<html><body><p id='remote'>remote page</p></body></html>";
                soup_server_message_set_status(message, 200, nullptr);
                // SOUP_MEMORY_STATIC fits because the body is a string literal that outlives the
                // message.
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, body, strlen(body));
            },
            nullptr, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        GSList* uris = soup_server_get_uris(m_server);
        m_port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        // The caller owns the list from soup_server_get_uris, so each GUri is unreffed and the
        // list freed.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        if (error)
            g_error_free(error);
    }
    ~LocalServer() { g_object_unref(m_server); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }

private:
    SoupServer* m_server;
    int m_port = 0;
};

// One platform, container and web view in an offscreen window.
class Application {
public:
    // Members are built in declaration order, so the bundle exists before the platform reads its
    // path and home.
    explicit Application(const Json& extraSettings = Json::object(), const std::string& startPage = "index.html")
        : m_bundle(E2EBundle::Options { .folderPrefix = "varnel-e2e", .settings = extraSettings })
        , m_platform(platform::Platform::Options { m_bundle.path(), m_bundle.home(), true })
    {
        container = std::make_unique<RecordingContainer>();
        auto openerOwned = std::make_unique<RecordingOpener>();
        // The raw pointer stays valid while the container owns the opener.
        opener = openerOwned.get();
        container->setExternalOpener(std::move(openerOwned));
        container->setStartPage(startPage);
        // The options lambda runs only when the container calls the factory, reading
        // container->websiteDataDirectory() at that moment.
        container->setWebViewFactory(m_page.factory(
            [this] { return E2EPage::standardOptions(m_bundle.webFolder(), container->websiteDataDirectory()); }));
        // The opener, start page and factory are all set before viewDidLoad, and the window shows
        // m_page.view() only after it.
        container->viewDidLoad();
        m_window.show(m_page.view().widget());
    }
    // Without this reset the container would be destroyed last, after the page, window, platform
    // and bundle it depends on.
    ~Application() { container.reset(); }

    std::string eval(const std::string& script) { return m_page.eval(script); }
    bool waitFor(const std::string& condition) { return m_page.waitFor(condition); }
    // The count is cumulative, so callers pass a target such as their earlier total plus one.
    bool waitForLoads(int count)
    {
        return RunLoop::runUntil([&] { return container->finishedLoads >= count; }, kBound);
    }
    // Loads the start page again and waits until the page is ready for commands.
    void reloadStartPage()
    {
        // Counting first means earlier loads cannot satisfy the wait for before + 1.
        const int before = container->finishedLoads;
        platform::UrlRequest request;
        request.url = platform::appUrlForPath("index.html");
        m_page.view().loadRequest(request, std::chrono::seconds(20));
        // An ASSERT in a void helper returns only from this helper, so callers wrap it when they
        // must stop.
        ASSERT_TRUE(waitForLoads(before + 1));
        ASSERT_TRUE(waitFor("window.events && window.events.indexOf('deviceready') >= 0"));
    }

    std::unique_ptr<RecordingContainer> container;
    RecordingOpener* opener = nullptr;

private:
    E2EBundle m_bundle;
    platform::Platform m_platform;
    E2EWindow m_window;
    E2EPage m_page;
};

// One server and one application serve every test in the suite, so each test inherits the page
// state left by the one before; SetUp and the navigating tests undo what matters.
class WebContainerE2E : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        server = new LocalServer;
        app = new Application;
        // Every test needs the start page loaded once before it runs.
        ASSERT_TRUE(app->waitForLoads(1));
    }
    static void TearDownTestSuite()
    {
        // The application goes before the server it may still be talking to.
        delete app;
        delete server;
        app = nullptr;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(app->waitFor("window.varnel && varnel.require('varnel/channel').onDeviceReady.fired"))
            << "the page never became ready";
        // Clears answers and sets bridge mode 0, since a test leaves whatever mode its last route
        // used.
        app->eval("window.answers = []; varnel.require('varnel/exec').setJsToNativeBridgeMode(0);");
    }

    static Application* app;
    static LocalServer* server;
};
Application* WebContainerE2E::app = nullptr;
LocalServer* WebContainerE2E::server = nullptr;

TEST_F(WebContainerE2E, NativeReadyGivesThePageTheIdentityAndFiresDeviceReadyOnce)
{
    // The page must carry the container's identity as the same decimal text.
    EXPECT_EQ(app->eval("varnel.iOSVCAddr"), std::to_string(app->container->identity()));
    // Counts deviceready entries to check it fired exactly once, not just at least once.
    EXPECT_EQ(app->eval("window.events.filter(function (e) { return e === 'deviceready'; }).length"), "1");
    EXPECT_EQ(app->eval("String(varnel.require('varnel/channel').onNativeReady.fired)"), "true");
}

TEST_F(WebContainerE2E, EchoTravelsByEveryExecRoute)
{
    struct Route {
        int mode;
        const char* message;
        const char* why;
    };
    const Route routes[] = {
        { 0, "in the header", "exec request carrying the batch" },
        { 0, "h\u00e9llo \u2603", "non-ASCII batch: exec request asking native code to fetch" },
        { 1, "fetched", "exec request without payload" },
        { 2, "by qix url", "qix URL in a hidden frame" },
    };
    // Each message is JSON-dumped into a quoted script literal, and the answer must echo that same
    // text, e.g. "fetched" expects ok:"fetched".
    for (const auto& route : routes) {
        app->eval("window.answers = []; varnel.require('varnel/exec').setJsToNativeBridgeMode(" + std::to_string(route.mode)
                  + "); varnel.echo(" + Json(route.message).dump() + ", record('ok'), record('fail'));");
        ASSERT_TRUE(app->waitFor("window.answers.length === 1")) << route.why;
        EXPECT_EQ(app->eval("window.answers[0]"), "ok:" + Json(route.message).dump()) << route.why;
    }
    const auto qix = app->container->decisions.back();
    EXPECT_EQ(qix.url.rfind("qix://ready/", 0), 0u);
    EXPECT_FALSE(qix.allowed);
}

TEST_F(WebContainerE2E, ABatchOfThreeRunsInOrderPastAFailingCommand)
{
    LogCapture log;
    // The three calls share one exec request; the unknown plugin fails in the middle, and only the
    // two successes are recorded, still in order.
    app->eval("window.execRequests = 0;"
              "varnel.exec(record('first'), record('fail1'), 'Echo', 'echo', ['one']);"
              "varnel.exec(record('second'), record('fail2'), 'Nowhere', 'echo', ['two']);"
              "varnel.exec(record('third'), record('fail3'), 'Echo', 'echo', ['three']);");
    ASSERT_TRUE(app->waitFor("window.answers.length === 2"));
    EXPECT_EQ(app->eval("window.answers.join('|')"), "first:\"one\"|third:\"three\"");
    EXPECT_EQ(app->eval("window.execRequests"), "1");
    EXPECT_TRUE(log.contains("ERROR: Plugin 'Nowhere' not found, or is not a VNLPlugin. Check your plugin mapping in "
                             "Varnel.plist."));
    // Exactly one failure is logged, for the missing plugin only.
    EXPECT_EQ(log.count("FAILED pluginJSON = "), 1u);
}

TEST_F(WebContainerE2E, ACommandQueuedDuringDeliveryRunsInTheSamePass)
{
    // The inner echo is queued from the outer callback while the answer is being delivered.
    app->eval("window.execRequests = 0;"
              "varnel.echo('outer', function (m) {"
              "  window.answers.push('outer');"
              "  varnel.echo('inner', function () { window.answers.push('inner'); });"
              "});");
    ASSERT_TRUE(app->waitFor("window.answers.length === 2"));
    EXPECT_EQ(app->eval("window.answers.join('|')"), "outer|inner");
    // The inner command went back with the answer of the delivery line, not by a request of its own.
    EXPECT_EQ(app->eval("window.execRequests"), "1");
    EXPECT_EQ(app->container->commandQueue()->queuedBatchCount(), 0u);
}

TEST_F(WebContainerE2E, EchoAsyncAnswersAfterThePass)
{
    // The trailing true makes the first echo answer asynchronously, so the second, synchronous one
    // is recorded first although it was sent second.
    app->eval("varnel.echo('later', record('async'), record('fail'), true);"
              "varnel.echo('now', record('sync'), record('fail'));");
    ASSERT_TRUE(app->waitFor("window.answers.length === 2"));
    EXPECT_EQ(app->eval("window.answers.join('|')"), "sync:\"now\"|async:\"later\"");
}

TEST_F(WebContainerE2E, ApplicationEventsReachThePage)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    app->eval("window.events = [];");
    const std::pair<const char*, const char*> steps[] = {
        { platform::kWillResignActiveNotification, "resign" },
        { platform::kDidEnterBackgroundNotification, "pause" },
        { platform::kWillEnterForegroundNotification, "resume" },
        { platform::kDidBecomeActiveNotification, "active" },
    };
    std::string expected;
    // Each step waits for the growing list before posting the next notification, e.g. after the
    // second step it expects "resign,pause".
    for (const auto& [notification, event] : steps) {
        center.post(notification);
        expected += std::string(expected.empty() ? "" : ",") + event;
        ASSERT_TRUE(app->waitFor("window.events.join(',') === '" + expected + "'")) << app->eval("window.events.join(',')");
    }
}

TEST_F(WebContainerE2E, PageRequestsToRefusedHostsAreAnswered401)
{
    const std::string refused = "http://localhost:" + std::to_string(server->port()) + "/data.txt";
    app->eval("window.xhrResult = null; var x = new XMLHttpRequest(); x.open('GET', '" + refused
              + "', true); x.onloadend = function () { window.xhrResult = x.status + ' ' + x.responseText; }; x.send();");
    ASSERT_TRUE(app->waitFor("window.xhrResult !== null"));
    EXPECT_EQ(app->eval("window.xhrResult"), "401 ERROR whitelist rejection: url='" + refused + "'");

    const std::string allowed = server->url("/data.txt");
    app->eval("window.xhrResult = null; var y = new XMLHttpRequest(); y.open('GET', '" + allowed
              + "', true); y.onloadend = function () { window.xhrResult = y.status + ' ' + y.responseText; }; y.send();");
    ASSERT_TRUE(app->waitFor("window.xhrResult !== null"));
    // Only the status is compared, since the body is the server's page.
    EXPECT_EQ(app->eval("window.xhrResult.split(' ')[0]"), "200");
}

TEST_F(WebContainerE2E, NavigationDecisionsOfFramesBySchemes)
{
    LogCapture log;
    struct Case {
        const char* url;
        bool allowed;
    };
    // Each URL is loaded in a new iframe; only mailto is also expected to reach the opener.
    const Case cases[] = {
        { "about:blank#frame", false },
        { "data:text/html,<p>data</p>", true },
        { "tel:+15551234", true },
        { "mailto:someone@example.org", false },
    };
    for (const auto& c : cases) {
        app->eval(std::string("var f = document.createElement('iframe'); f.src = ") + Json(c.url).dump()
                  + "; document.body.appendChild(f);");
        // decisionFor serves first as the wait condition and then gives the verdict.
        ASSERT_TRUE(RunLoop::runUntil([&] { return app->container->decisionFor(c.url).has_value(); }, kBound)) << c.url;
        EXPECT_EQ(app->container->decisionFor(c.url)->allowed, c.allowed) << c.url;
    }
    EXPECT_TRUE(log.contains("AppDelegate::shouldStartLoadWithRequest: Received Unhandled URL mailto:someone@example.org"));
    EXPECT_EQ(app->opener->opened, std::vector<std::string> { "mailto:someone@example.org" });
    // The opener and the iframes are cleared because later tests share this application.
    app->opener->opened.clear();
    app->eval("Array.prototype.forEach.call(document.querySelectorAll('iframe'), function (f) { f.remove(); });");
}

TEST_F(WebContainerE2E, WhitelistedPagesOpenInsideByLinkAndOutsideOtherwise)
{
    const std::string other = server->url("/other.html");
    // Assigning location.href counts as an Other navigation, which must be refused inside and
    // handed to the opener.
    app->eval("location.href = '" + other + "';");
    ASSERT_TRUE(RunLoop::runUntil([&] { return app->container->decisionFor(other).has_value(); }, kBound));
    EXPECT_EQ(app->container->decisionFor(other)->type, NavigationType::Other);
    EXPECT_FALSE(app->container->decisionFor(other)->allowed);
    EXPECT_EQ(app->opener->opened, std::vector<std::string> { other });
    app->opener->opened.clear();

    const std::string linked = server->url("/linked.html");
    const int loads = app->container->finishedLoads;
    // A clicked link to a whitelisted page must load inside the web view instead.
    app->eval("var a = document.createElement('a'); a.href = '" + linked + "'; document.body.appendChild(a); a.click();");
    ASSERT_TRUE(app->waitForLoads(loads + 1));
    EXPECT_EQ(app->container->decisionFor(linked)->type, NavigationType::LinkClicked);
    EXPECT_TRUE(app->container->decisionFor(linked)->allowed);
    EXPECT_EQ(app->eval("document.getElementById('remote').textContent"), "remote page");
    EXPECT_TRUE(app->opener->opened.empty());
    // Puts the start page back for the tests that follow.
    app->reloadStartPage();
}

TEST(WebContainerSettingsE2E, OpenAllWhitelistUrlsInWebViewKeepsOtherNavigationsInside)
{
    LocalServer server;
    LogCapture log;
    // A separate application whose Varnel.plist gets this setting merged in, so the shared fixture
    // is untouched.
    Application app(Json { { "OpenAllWhitelistURLsInWebView", true } });
    ASSERT_TRUE(app.waitForLoads(1));
    const std::string other = server.url("/inside.html");
    app.eval("location.href = '" + other + "';");
    // The second load proves the navigation stayed inside instead of going to the opener.
    ASSERT_TRUE(app.waitForLoads(2));
    EXPECT_TRUE(app.container->decisionFor(other)->allowed);
    EXPECT_EQ(app.eval("document.getElementById('remote').textContent"), "remote page");
    EXPECT_TRUE(app.opener->opened.empty());
    EXPECT_TRUE(log.contains("OpenAllWhitelistURLsInWebView set: opening in webview"));
}

TEST(WebContainerSettingsE2E, AMissingStartPageShowsTheErrorPage)
{
    LogCapture log;
    Application app(Json::object(), "missing.html");
    ASSERT_TRUE(app.waitForLoads(1));
    // The same message must appear both in the log and as the body of the page shown.
    const std::string error = "ERROR: Start Page at 'www/missing.html' was not found.";
    EXPECT_TRUE(log.contains(error));
    EXPECT_EQ(app.eval("document.body.textContent.trim()"), error);
    ASSERT_FALSE(app.container->decisions.empty());
    // The error page must be loaded through an allowed about:blank navigation.
    EXPECT_EQ(app.container->decisions.front().url, "about:blank");
    EXPECT_TRUE(app.container->decisions.front().allowed);
    EXPECT_FALSE(app.container->loadFromString());
}

} // namespace
} // namespace varnel
