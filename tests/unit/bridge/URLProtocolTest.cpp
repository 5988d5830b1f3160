#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLURLProtocol.hpp"
#include "bridge/VNLWhitelist.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UrlLoading.hpp"
#include "platform/VNLLog.hpp"
#include "support/TestBed.hpp"

#include "support/UrlRequests.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::requestFor;

using platform::RunLoop;
using platform::UrlRequest;
using test::TestBed;

const std::string kFetchLine = "varnel.require('varnel/exec').nativeFetchMessages()";
const std::string kEchoBatch = R"([["cb1","Echo","echo",["ping"]]])";

class URLProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNLURLProtocol::resetForTesting();
        platform::UrlLoading::resetForTesting();
    }
    void TearDown() override
    {
        VNLURLProtocol::resetForTesting();
        platform::UrlLoading::resetForTesting();
    }

    static UrlRequest execRequest(std::optional<std::string> vc, std::optional<std::string> rc, std::optional<std::string> cmds)
    {
        UrlRequest request = requestFor("app://localhost/!qix_exec");
        if (vc)
            request.headers.emplace_back("vc", *vc);
        if (rc)
            request.headers.emplace_back("rc", *rc);
        if (cmds)
            request.headers.emplace_back("cmds", *cmds);
        return request;
    }

    static size_t countOf(const std::vector<std::string>& lines, const std::string& text)
    {
        return std::count(lines.begin(), lines.end(), text);
    }
};

TEST_F(URLProtocolTest, ExecRequestWithCommandsEnqueuesThemLaterOnTheMainThread)
{
    TestBed bed;
    const std::string vc = std::to_string(bed.container().identity());

    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(vc, "7", kEchoBatch)));
    EXPECT_TRUE(bed.webView().evaluated().empty()) << "nothing runs on the loading thread";
    RunLoop::runPending();
    ASSERT_EQ(bed.webView().evaluated().size(), 1u);
    EXPECT_NE(bed.webView().evaluated()[0].find("'cb1'"), std::string::npos);
}

TEST_F(URLProtocolTest, ExecRequestWithoutCommandsFetchesOncePerRequestNumber)
{
    TestBed bed;
    const std::string vc = std::to_string(bed.container().identity());

    for (const char* cmds : { static_cast<const char*>(""), static_cast<const char*>(nullptr) }) {
        SCOPED_TRACE(cmds ? "empty cmds" : "no cmds");
        bed.webView().clearEvaluated();
        bed.container().commandQueue()->resetRequestId();
        auto request = execRequest(vc, "7", cmds ? std::optional<std::string>(cmds) : std::nullopt);
        ASSERT_TRUE(VNLURLProtocol::canInitWithRequest(request));
        const auto answer = VNLURLProtocol::startLoading(request);
        EXPECT_EQ(answer.response.statusCode, 200);
        EXPECT_EQ(answer.response.mimeType, "text/plain");
        EXPECT_EQ(answer.response.textEncodingName, "UTF-8");
        EXPECT_EQ(answer.response.expectedContentLength, -1);
        EXPECT_TRUE(answer.response.headers.empty());
        EXPECT_TRUE(answer.body.empty());
        EXPECT_FALSE(answer.allowedInCache);

        EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(request)) << "the same request number again";
        RunLoop::runPending();
        EXPECT_EQ(countOf(bed.webView().evaluated(), kFetchLine), 1u);
        EXPECT_EQ(bed.container().commandQueue()->lastCommandQueueFlushRequestId(), 7);
    }
}

TEST_F(URLProtocolTest, FailureTable)
{
    TestBed bed;
    const std::string vc = std::to_string(bed.container().identity());
    const std::string stranger = std::to_string(bed.container().identity() + 1);
    LogCapture log;

    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(std::nullopt, "1", "")));
    EXPECT_EQ(log.lines(), std::vector<std::string> { "!varnel request missing vc header" });

    log.clear();
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(stranger, "1", "")));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(stranger, "2", kEchoBatch)));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest("not a number", "3", "")));
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(vc, std::nullopt, kEchoBatch)));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(vc, std::nullopt, "")));
    EXPECT_EQ(log.count("!varnel request missing rc header"), 2u);

    RunLoop::runPending();
    EXPECT_TRUE(bed.webView().evaluated().empty()) << "nothing was posted";

    log.clear();
    UrlRequest refused = requestFor("https://elsewhere.example/page?x=1");
    EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(refused));
    EXPECT_EQ(log.lines(), std::vector<std::string> { "ERROR whitelist rejection: url='https://elsewhere.example/page?x=1'" });
    const auto answer = VNLURLProtocol::startLoading(refused);
    EXPECT_EQ(answer.response.statusCode, 401);
    EXPECT_EQ(answer.response.mimeType, "text/plain");
    EXPECT_EQ(answer.body, "ERROR whitelist rejection: url='https://elsewhere.example/page?x=1'");
    EXPECT_FALSE(answer.allowedInCache);
}

TEST_F(URLProtocolTest, OnlyWhitelistedSchemesAreJudged)
{
    TestBed bed;
    LogCapture log;
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(requestFor("http://127.0.0.1:8080/data")));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(requestFor("file:///etc/hostname")));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(requestFor("app://localhost/index.html")));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(requestFor("ftp://evil.example/")));
    EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(requestFor("HTTPS://evil.example/")))
        << "a scheme in capitals is still a network request";
}

TEST_F(URLProtocolTest, TornDownContainersGetNothing)
{
    auto bed = std::make_unique<TestBed>();
    const uint64_t identity = bed->container().identity();
    const std::string vc = std::to_string(identity);
    EXPECT_TRUE(VNLURLProtocol::isRegistered(identity));

    // Posted while alive, run after teardown: must not touch the dead container.
    EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(execRequest(vc, "5", "")));
    bed.reset();
    EXPECT_FALSE(VNLURLProtocol::isRegistered(identity));
    RunLoop::runPending();

    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(vc, "6", "")));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(execRequest(vc, "6", kEchoBatch)));
    EXPECT_EQ(RunLoop::pendingCount(), 0u) << "nothing posted for an unregistered identity";
}

class BareContainer : public VNLPluginContainer {
public:
    explicit BareContainer(std::unique_ptr<VNLWhitelist> whitelist = nullptr)
        : m_whitelist(std::move(whitelist))
    {
    }
    platform::WebView* webView() const override { return nullptr; }
    uint64_t identity() const override { return 42; }
    const VNLWhitelist* whitelist() const override { return m_whitelist.get(); }
    const std::string& wwwFolderName() const override { return m_www; }
    VNLCommandQueue* commandQueue() const override { return nullptr; }
    VNLCommandDelegate* commandDelegate() const override { return nullptr; }
    VNLPlugin* getCommandInstance(const std::string&) override { return nullptr; }
    VNLPlugin* registerPlugin(std::unique_ptr<VNLPlugin>, const std::string&) override { return nullptr; }

private:
    std::unique_ptr<VNLWhitelist> m_whitelist;
    std::string m_www = "www";
};

TEST_F(URLProtocolTest, FirstContainersWhitelistServesEveryRequestAndOutlivesIt)
{
    auto first = std::make_unique<BareContainer>(std::make_unique<VNLWhitelist>(std::vector<std::string> { "example.net" }));
    VNLURLProtocol::registerViewController(first.get());
    TestBed second; // ExternalHosts: 127.0.0.1, not used by the channel
    EXPECT_TRUE(VNLURLProtocol::isRegistered(second.container().identity()));

    EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(requestFor("http://127.0.0.1/")));
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(requestFor("http://example.net/")));
    VNLURLProtocol::unregisterViewController(first.get());
    first.reset();
    EXPECT_FALSE(VNLURLProtocol::canInitWithRequest(requestFor("http://example.net/")));
    EXPECT_TRUE(VNLURLProtocol::canInitWithRequest(requestFor("http://127.0.0.1/")));
}

TEST_F(URLProtocolTest, FirstContainerWithoutWhitelistIsRegisteredWithAWarning)
{
    BareContainer container;
    LogCapture log;
    VNLURLProtocol::registerViewController(&container);
    EXPECT_EQ(log.lines(), std::vector<std::string> { "WARNING: NO whitelist has been set in VNLURLProtocol." });
    EXPECT_TRUE(VNLURLProtocol::isRegistered(42));
    VNLURLProtocol::unregisterViewController(&container);
    EXPECT_FALSE(VNLURLProtocol::isRegistered(42));
}

TEST_F(URLProtocolTest, RegistrationInstallsTheHandlerInUrlLoading)
{
    EXPECT_EQ(platform::UrlLoading::protocolForRequest(requestFor("https://elsewhere.example/")), nullptr);
    TestBed bed;
    EXPECT_NE(platform::UrlLoading::protocolForRequest(requestFor("https://elsewhere.example/")), nullptr);
    EXPECT_EQ(platform::UrlLoading::protocolForRequest(requestFor("http://127.0.0.1/")), nullptr);
}

} // namespace
} // namespace varnel
