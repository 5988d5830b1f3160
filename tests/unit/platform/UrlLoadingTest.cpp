/*
 * Drives URL loading end to end against a local test HTTP server, with the test bed's whitelist
 * admitting only 127.0.0.1. Asynchronous connections report to a RecordingDelegate whose event
 * list keeps the order of delegate calls and whether each arrived on the main thread. Tests pump
 * the main run loop until that delegate sees finish or fail. Synchronous requests are checked for
 * refusals answered locally with 401, timeouts, unreachable hosts, exec requests served in the
 * process, and cookie handling. Every test resets the protocol handler and the loading layer both
 * before and after, so registrations do not leak between tests.
 */
#include "bridge/VNLURLProtocol.hpp"
#include "platform/BoundStreamPair.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UrlLoading.hpp"
#include "support/TestBed.hpp"
#include "support/TestHttpServer.hpp"

#include "support/UrlRequests.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace varnel {
namespace {

using test::requestFor;

using namespace std::chrono_literals;
using platform::RunLoop;
using platform::UrlConnection;
using platform::UrlError;
using platform::UrlLoading;
using platform::UrlRequest;
using platform::UrlResponse;
using test::TestBed;
using test::TestHttpServer;

// Ceiling for waits that should end well before it; reaching it shows up as a failed runUntil.
constexpr auto kGenerous = 20s;

// Records the delegate calls as short lines, in order.
class RecordingDelegate : public platform::UrlConnectionDelegate {
public:
    // One short line per delegate call, such as "response 200", "data", "sent", "finish" or
    // "fail".
    std::vector<std::string> events;
    std::optional<UrlResponse> response;
    std::optional<UrlError> error;
    std::string data;
    int64_t lastTotalWritten = 0;
    int64_t lastExpected = 0;
    // Stays true only while every recorded call arrived on the main thread.
    bool mainThreadOnly = true;
    // Optional hook run after each data chunk has been appended, used to cancel mid-stream.
    std::function<void(UrlConnection&)> onData;

    void didReceiveResponse(UrlConnection&, const UrlResponse& received) override
    {
        note("response " + std::to_string(received.statusCode));
        response = received;
    }
    void didReceiveData(UrlConnection& connection, std::string_view chunk) override
    {
        note("data");
        data.append(chunk);
        if (onData)
            onData(connection);
    }
    void didSendBodyData(UrlConnection&, int64_t, int64_t total, int64_t expected) override
    {
        // Consecutive progress calls collapse into one "sent" event, so the number of progress
        // callbacks never changes event comparisons.
        if (events.empty() || events.back() != "sent")
            note("sent");
        lastTotalWritten = total;
        lastExpected = expected;
    }
    void didFinishLoading(UrlConnection&) override { note("finish"); }
    void didFailWithError(UrlConnection&, const UrlError& failure) override
    {
        note("fail");
        error = failure;
    }

    // A connection counts as ended once its last event is finish or fail; runUntilEnded waits on
    // this.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }

private:
    void note(std::string event)
    {
        // Once any call lands off the main thread the flag stays false for good.
        mainThreadOnly = mainThreadOnly && RunLoop::isMainThread();
        events.push_back(std::move(event));
    }
};

class UrlLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before the bed is built so registrations left by an earlier test cannot affect
        // this one.
        VNLURLProtocol::resetForTesting();
        UrlLoading::resetForTesting();
        m_bed = std::make_unique<TestBed>(); // its whitelist holds 127.0.0.1 only
    }
    void TearDown() override
    {
        // The bed is destroyed first, then the loading state it used is reset.
        m_bed.reset();
        VNLURLProtocol::resetForTesting();
        UrlLoading::resetForTesting();
    }

    static void runUntilEnded(const RecordingDelegate& delegate)
    {
        // A fatal assertion inside a helper only leaves the helper, so the calling test carries on
        // after a timeout and its later checks report the failure.
        ASSERT_TRUE(RunLoop::runUntil([&] { return delegate.ended(); }, kGenerous));
    }

    TestHttpServer m_server;
    std::unique_ptr<TestBed> m_bed;
};

TEST_F(UrlLoadingTest, WhitelistedRequestLoadsWithDelegateCallsInOrder)
{
    RecordingDelegate delegate;
    auto connection = UrlConnection::start(requestFor(m_server.url("/hello")), &delegate);
    runUntilEnded(delegate);

    // The whole "hello world" body arrives in a single data call here.
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "response 200", "data", "finish" }));
    EXPECT_TRUE(delegate.mainThreadOnly);
    EXPECT_EQ(delegate.data, "hello world");
    ASSERT_TRUE(delegate.response);
    EXPECT_EQ(delegate.response->mimeType, "text/plain");
    EXPECT_EQ(delegate.response->textEncodingName, "utf-8");
    // 11 is the byte length of "hello world".
    EXPECT_EQ(delegate.response->expectedContentLength, 11);
    EXPECT_EQ(delegate.response->url, m_server.url("/hello"));
    ASSERT_EQ(m_server.requestCount(), 1u);
    EXPECT_EQ(m_server.requests()[0].path, "/hello");
}

TEST_F(UrlLoadingTest, RefusedRequestIsAnswered401AndNeverReachesTheServer)
{
    // Same server, but named by a host the whitelist does not hold.
    const std::string refused = m_server.url("/hello", "localhost");
    RecordingDelegate delegate;
    auto connection = UrlConnection::start(requestFor(refused), &delegate);
    runUntilEnded(delegate);
    // A refusal is a normal response with a body rather than a failure; the final request count
    // shows nothing reached the server.
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "response 401", "data", "finish" }));
    EXPECT_EQ(delegate.data, "ERROR whitelist rejection: url='" + refused + "'");

    // The synchronous path must refuse the same URL in the same way.
    const auto sync = UrlLoading::sendSynchronousRequest(requestFor(refused), kGenerous);
    ASSERT_TRUE(sync.response);
    EXPECT_EQ(sync.response->statusCode, 401);
    EXPECT_EQ(sync.body, "ERROR whitelist rejection: url='" + refused + "'");

    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(UrlLoadingTest, RedirectsPassTheWhitelistAgain)
{
    RecordingDelegate followed;
    auto first = UrlConnection::start(requestFor(m_server.url("/redirect")), &followed);
    runUntilEnded(followed);
    EXPECT_EQ(followed.events, (std::vector<std::string> { "response 200", "data", "finish" }));
    EXPECT_EQ(followed.data, "hello world");

    const std::string outside = m_server.url("/hello", "localhost");
    RecordingDelegate refused;
    // The target URL travels as the query; the server redirects to it, and the whitelist refuses
    // the new host before any request is sent there.
    auto second = UrlConnection::start(requestFor(m_server.url("/redirect-to?" + outside)), &refused);
    runUntilEnded(refused);
    ASSERT_TRUE(refused.response);
    EXPECT_EQ(refused.response->statusCode, 401);
    EXPECT_EQ(refused.data, "ERROR whitelist rejection: url='" + outside + "'");

    std::vector<std::string> paths;
    for (const auto& seen : m_server.requests())
        paths.push_back(seen.path);
    // The server saw /redirect and /hello from the first connection and only /redirect-to from the
    // second, so the refused hop never arrived.
    EXPECT_EQ(paths, (std::vector<std::string> { "/redirect", "/hello", "/redirect-to" }));
}

TEST_F(UrlLoadingTest, CancelledMidwayHearsNothingMoreAndDropsTheConnection)
{
    RecordingDelegate delegate;
    // Cancelling from inside the first data callback must stop every further delegate call, finish
    // included.
    delegate.onData = [](UrlConnection& connection) { connection.cancel(); };
    auto connection = UrlConnection::start(requestFor(m_server.url("/stream")), &delegate);

    // Waits for the server's request-aborted signal, which shows the connection was really closed.
    ASSERT_TRUE(RunLoop::runUntil([&] { return m_server.streamAborted(); }, kGenerous))
        << "the server sees the client go away; events: " << ::testing::PrintToString(delegate.events);
    // Drains anything still queued so that a late callback would show up in the events.
    RunLoop::runPending();
    EXPECT_EQ(delegate.events, (std::vector<std::string> { "response 200", "data" }));
    EXPECT_TRUE(delegate.data.starts_with("first part")) << delegate.data;
}

TEST_F(UrlLoadingTest, StreamsTheRequestBodyAndReportsProgress)
{
    const std::string chunk(40000, 'x');
    // The second argument, 3 × 40000 = 120000, equals the byte count the writer produces and the
    // expected length checked below.
    auto pair = platform::BoundStreamPair::make(32768, 3 * chunk.size());
    ASSERT_TRUE(pair);
    // Writes three 40000-byte chunks, looping over partial writes, then closes the write end to
    // end the body; a write returning zero or less abandons the rest.
    std::thread writer([&chunk, writeEnd = std::move(pair->writeEnd)] {
        for (int part = 0; part < 3; ++part)
            for (size_t done = 0; done < chunk.size();) {
                const int64_t written = writeEnd->write(chunk.data() + done, chunk.size() - done);
                if (written <= 0)
                    return;
                done += written;
            }
        writeEnd->close();
    });

    UrlRequest request = requestFor(m_server.url("/echo-body"), "POST");
    request.headers.emplace_back("Content-Type", "application/octet-stream");
    // With bodyStream set, the upload is read from the stream instead of from body.
    request.bodyStream = pair->readEnd;
    RecordingDelegate delegate;
    auto connection = UrlConnection::start(request, &delegate);
    runUntilEnded(delegate);
    writer.join();

    // Upload progress comes before the response, and the last progress call reports all 120000 of
    // an expected 120000 bytes.
    EXPECT_EQ(delegate.events.front(), "sent");
    EXPECT_EQ(delegate.events.back(), "finish");
    EXPECT_EQ(delegate.lastTotalWritten, 120000);
    EXPECT_EQ(delegate.lastExpected, 120000);
    EXPECT_EQ(delegate.data.size(), 120000u);
    ASSERT_EQ(m_server.requestCount(), 1u);
    EXPECT_EQ(m_server.requests()[0].body, chunk + chunk + chunk);
}

TEST_F(UrlLoadingTest, SynchronousRequestsAnswerOrTimeOut)
{
    UrlRequest post = requestFor(m_server.url("/echo-body"), "POST");
    post.body = "the body";
    const auto echoed = UrlLoading::sendSynchronousRequest(post, kGenerous);
    ASSERT_TRUE(echoed.response) << (echoed.error ? echoed.error->description : "");
    EXPECT_EQ(echoed.response->statusCode, 200);
    EXPECT_EQ(echoed.body, "the body");

    // /never pauses the message and never answers, so a 300 ms limit ends in TimedOut with no
    // response.
    const auto stalled = UrlLoading::sendSynchronousRequest(requestFor(m_server.url("/never")), 300ms);
    EXPECT_FALSE(stalled.response);
    ASSERT_TRUE(stalled.error);
    EXPECT_EQ(stalled.error->code, UrlError::TimedOut);

    // Nothing is expected to listen on loopback port 1, so the connection is refused.
    const auto nowhere = UrlLoading::sendSynchronousRequest(requestFor("http://127.0.0.1:1/"), kGenerous);
    ASSERT_TRUE(nowhere.error);
    EXPECT_EQ(nowhere.error->code, UrlError::CannotConnectToHost);
}

TEST_F(UrlLoadingTest, AsynchronousRequestsTimeOutAndReportBadUrls)
{
    UrlRequest stalled = requestFor(m_server.url("/never"));
    // A per-request timeout makes the asynchronous path fail with TimedOut and report no response
    // first.
    stalled.timeoutInterval = 0.3;
    RecordingDelegate timedOut;
    auto first = UrlConnection::start(stalled, &timedOut);
    runUntilEnded(timedOut);
    EXPECT_EQ(timedOut.events, std::vector<std::string> { "fail" });
    EXPECT_EQ(timedOut.error->code, UrlError::TimedOut);

    RecordingDelegate bad;
    // An unsupported scheme ends in a single failure, with no response event.
    auto second = UrlConnection::start(requestFor("gopher://127.0.0.1/"), &bad);
    runUntilEnded(bad);
    EXPECT_EQ(bad.events, std::vector<std::string> { "fail" });
}

TEST_F(UrlLoadingTest, ExecRequestsAreAnsweredLocally)
{
    UrlRequest exec = requestFor(m_server.url("/!qix_exec"));
    // The vc header carries the bed container's identity; the request is answered in the process
    // with an empty 200, and the server sees nothing.
    exec.headers = { { "vc", std::to_string(m_bed->container().identity()) }, { "rc", "3" }, { "cmds", "" } };
    const auto answer = UrlLoading::sendSynchronousRequest(exec, kGenerous);
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->statusCode, 200);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(m_server.requestCount(), 0u);
    // The exec answer only queues work; draining the main loop makes the container ask the web
    // view to fetch its pending messages.
    RunLoop::runPending();
    EXPECT_EQ(m_bed->webView().evaluated(), std::vector<std::string> { "varnel.require('varnel/exec').nativeFetchMessages()" });
}

TEST_F(UrlLoadingTest, CookiesAreSharedUnlessTheRequestOptsOut)
{
    // The cookie set here lands in the shared store and is sent by the later asynchronous request.
    ASSERT_TRUE(UrlLoading::sendSynchronousRequest(requestFor(m_server.url("/set-cookie")), kGenerous).response);

    RecordingDelegate delegate;
    auto connection = UrlConnection::start(requestFor(m_server.url("/show-cookie")), &delegate);
    runUntilEnded(delegate);
    EXPECT_EQ(delegate.data, "flavour=oat");

    UrlRequest withoutCookies = requestFor(m_server.url("/show-cookie"));
    // With cookie handling off, the stored cookie is not sent and the hand-set Cookie header goes
    // through unchanged.
    withoutCookies.shouldHandleCookies = false;
    withoutCookies.headers.emplace_back("Cookie", "mine=1");
    EXPECT_EQ(UrlLoading::sendSynchronousRequest(withoutCookies, kGenerous).body, "mine=1");
}

} // namespace
} // namespace varnel
