/*
 * Tests the command queue and the command delegate through TestBed, which owns a container with a
 * scripted web view; tests pass bed.run JSON batches of [callbackId, service, action, arguments]
 * entries. Results return as nativeCallback lines in the web view's evaluated list, so most checks
 * compare those lines against kDeliveryPrefix. Cases cover order and error logging, malformed
 * input, legacy dispatch, fetch request numbers and re-entrancy during a pass. They also check
 * when delivery is immediate and when it is posted to the run loop, where RunLoop::runPending
 * flushes the posted work.
 */
#include "bridge/VNLCommandDelegateImpl.hpp"
#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/BackgroundPool.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "support/TestBed.hpp"
#include "support/TestRecorder.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace varnel {
namespace {

using platform::RunLoop;
using test::TestBed;
using test::TestRecorder;

// Every result delivered to the page starts with this call.
const std::string kDeliveryPrefix = "varnel.require('varnel/exec').nativeCallback(";

// Requires the bed's container to hold a TestRecorder under the name Recorder; otherwise
// dynamic_cast yields null.
TestRecorder& recorder(TestBed& bed)
{
    return *dynamic_cast<TestRecorder*>(bed.container().getCommandInstance("Recorder"));
}

TEST(CommandQueue, EmptyBatchRunsNothing)
{
    TestBed bed;
    LogCapture log;
    // An empty string is neither queued nor answered and logs nothing, unlike the non-JSON text in
    // the malformed-input test, which is logged.
    bed.run("");
    EXPECT_EQ(bed.container().commandQueue()->queuedBatchCount(), 0u);
    EXPECT_TRUE(bed.webView().evaluated().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(CommandQueue, BatchRunsInOrderAndSurvivesAnUnknownService)
{
    TestBed bed;
    LogCapture log;
    // The unknown service in the middle is logged and skipped, and the third command still runs
    // after it.
    bed.run(R"([["r1","Recorder","current",[1]],["x","Nowhere","act",[]],["r3","Recorder","current",[3]]])");
    EXPECT_EQ(recorder(bed).calls, (std::vector<std::string> { "current:[1]", "current:[3]" }));
    EXPECT_EQ(log.count("ERROR: Plugin 'Nowhere' not found, or is not a VNLPlugin. Check your plugin mapping in Varnel.plist."), 1u);
    // Exactly one log entry carries the text [Line , matching the one failed command.
    EXPECT_EQ(log.count("[Line "), 1u);
    EXPECT_EQ(log.count("FAILED pluginJSON = [\"x\",\"Nowhere\",\"act\",[]]"), 1u);
    EXPECT_TRUE(bed.webView().evaluated().empty()) << "a command that cannot be dispatched answers nothing";
}

TEST(CommandQueue, UndefinedMethodIsLoggedWithItsSelector)
{
    TestBed bed;
    LogCapture log;
    // The plugin name is lower case yet a plugin is found, since the error is about the method;
    // the selector is logged with a trailing colon.
    bed.run(R"([["r1","recorder","nothingHere",[]]])");
    EXPECT_TRUE(log.contains("ERROR: Method 'nothingHere:' not defined in Plugin 'recorder'"));
    EXPECT_TRUE(log.contains("FAILED pluginJSON"));
}

TEST(CommandQueue, FailedLogCutsLongCommandsAt1024Characters)
{
    TestBed bed;
    LogCapture log;
    const std::string payload(3000, 'z');
    // The command is over 3000 characters, so the logged copy is its first 1024 characters
    // followed by [...], 1029 in all.
    bed.run(R"([["x","Nowhere","act",[")" + payload + R"("]]])");
    const auto lines = log.lines();
    // Two log lines are expected, the second being the FAILED one read below.
    ASSERT_EQ(lines.size(), 2u);
    const std::string marker = "FAILED pluginJSON = ";
    const std::string logged = lines[1].substr(lines[1].find(marker) + marker.size());
    EXPECT_EQ(logged.size(), 1024u + 5);
    EXPECT_EQ(logged.substr(1024), "[...]");
}

TEST(CommandQueue, MalformedInputIsLoggedAndAnsweredWhereACallbackExists)
{
    TestBed bed;
    LogCapture log;
    // Trace: the non-JSON text and the object are not arrays and are dropped whole (two logs). In
    // the array, 1, ["a"], the entry with service 5 and the one with string arguments are each
    // invalid (four logs). Only entries with a string callback id are answered with status 8: a,
    // cb9 and cb10; the bare 1 gets nothing.
    for (const char* batch : { "not json", "{\"a\":1}", "[1, [\"a\"], [\"cb9\",5,\"x\",[]], [\"cb10\",\"Recorder\",\"current\",\"notarray\"]]" })
        bed.run(batch);
    EXPECT_EQ(log.count("ERROR: command batch is not a JSON array; dropped."), 2u);
    EXPECT_EQ(log.count("ERROR: invalid command"), 4u);
    ASSERT_EQ(bed.webView().evaluated().size(), 3u);
    EXPECT_EQ(bed.webView().evaluated()[0].rfind(kDeliveryPrefix + "'a',8,\"Invalid command: a command must be", 0), 0u);
    EXPECT_EQ(bed.webView().evaluated()[1].rfind(kDeliveryPrefix + "'cb9',8,\"Invalid command: ", 0), 0u);
    EXPECT_EQ(bed.webView().evaluated()[2].rfind(kDeliveryPrefix + "'cb10',8,", 0), 0u);
    // The pass must end cleanly even when every entry was bad.
    EXPECT_FALSE(bed.container().commandQueue()->currentlyExecuting());
}

TEST(CommandQueue, EscapingExceptionsBecomeErrorResultsAndThePassGoesOn)
{
    TestBed bed;
    LogCapture log;
    // t1 throws and is answered with status 9, the Error entry of the status table; t2 passes a
    // number where a string is needed and gets status 8; t3 still runs, so one bad command does
    // not stop the pass.
    bed.run(R"([["t1","Recorder","throwing",[]],["t2","Recorder","needsString",[5]],["t3","Recorder","needsString",["ok"]]])");
    const auto& lines = bed.webView().evaluated();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kDeliveryPrefix + "'t1',9,\"disk on fire\",0)");
    EXPECT_EQ(lines[1], kDeliveryPrefix + "'t2',8,\"Recorder.needsString: argument 0 must be a string\",0)");
    EXPECT_EQ(recorder(bed).calls.back(), "needsString:ok");
    EXPECT_TRUE(log.contains("ERROR: Plugin 'Recorder' failed in action 'throwing': disk on fire"));
    EXPECT_FALSE(bed.container().commandQueue()->currentlyExecuting());
}

TEST(CommandQueue, OlderFormWinsAndGetsTheLegacyArguments)
{
    TestBed bed;
    // Recorder implements both forms for both, and the older withDict form is the one called. For
    // cb2 the callback id is put first and the first object becomes the options: [5,{"a":1},"x"]
    // turns into ["cb2",5,"x"] plus {"a":1}.
    bed.run(R"([["cb1","Recorder","both",[]],["cb2","Recorder","legacy",[5,{"a":1},"x"]]])");
    auto& plugin = recorder(bed);
    EXPECT_EQ(plugin.calls, (std::vector<std::string> { "both:withDict:", "legacy:withDict:" }));
    EXPECT_EQ(plugin.lastArguments, Json::parse(R"(["cb2",5,"x"])"));
    EXPECT_EQ(plugin.lastOptions, Json::parse(R"({"a":1})"));
}

TEST(CommandQueue, RequestNumbersFetchOnlyWhenNew)
{
    TestBed bed;
    auto* queue = bed.container().commandQueue();
    int fetches = 0;
    bed.webView().setResponder([&](const std::string& script) {
        if (script == "varnel.require('varnel/exec').nativeFetchMessages()")
            ++fetches;
        return std::string();
    });
    // In this run only a number above the last one seen fetches: 3 fetches, the repeated 3 and the
    // 2 do not, and the stored id stays 3. After resetRequestId, 1 counts as new again.
    queue->maybeFetchCommandsFromJs(3);
    queue->maybeFetchCommandsFromJs(3);
    queue->maybeFetchCommandsFromJs(2);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(queue->lastCommandQueueFlushRequestId(), 3);
    queue->resetRequestId();
    queue->maybeFetchCommandsFromJs(1);
    EXPECT_EQ(fetches, 2);
}

TEST(CommandQueue, FetchedBatchRunsAndDisposedQueueFetchesNothing)
{
    TestBed bed;
    bed.webView().setResponder([](const std::string& script) {
        return script.find("nativeFetchMessages") != std::string::npos ? R"([["f1","Recorder","current",["fetched"]]])"
                                                                       : "";
    });
    // The responder's return value is taken as the fetched batch and run at once.
    bed.container().commandQueue()->fetchCommandsFromJs();
    EXPECT_EQ(recorder(bed).calls, (std::vector<std::string> { "current:[\"fetched\"]" }));
    // After dispose, fetching evaluates no script at all.
    bed.container().commandQueue()->dispose();
    bed.webView().clearEvaluated();
    bed.container().commandQueue()->fetchCommandsFromJs();
    EXPECT_TRUE(bed.webView().evaluated().empty());
}

TEST(CommandQueue, CommandQueuedByThePageDuringDeliveryRunsInTheSamePass)
{
    TestBed bed;
    bool answered = false;
    bed.webView().setResponder([&](const std::string& script) -> std::string {
        // Answers only the first delivery for e1 with a new batch, as if the page queued it while
        // handling the callback.
        if (script.find("'e1'") != std::string::npos && !answered) {
            answered = true;
            return R"([["late","Recorder","current",["late"]]])";
        }
        return "";
    });
    bed.run(R"([["e1","Echo","echo",["ping"]],["r2","Recorder","current",["second"]]])");
    // The late command runs after r2 within the same pass, leaving nothing queued and nothing
    // posted.
    EXPECT_EQ(recorder(bed).calls, (std::vector<std::string> { "current:[\"second\"]", "current:[\"late\"]" }));
    EXPECT_EQ(bed.container().commandQueue()->queuedBatchCount(), 0u);
    EXPECT_EQ(RunLoop::pendingCount(), 0u);
}

TEST(CommandQueue, NestedExecutePendingReturnsAtOnce)
{
    TestBed bed;
    auto* queue = bed.container().commandQueue();
    size_t queuedDuringNestedCall = 0;
    bed.webView().setResponder([&](const std::string&) {
        // The nested call returns without running anything, so the batch in progress is still
        // counted as queued at that moment.
        queue->executePending();
        queuedDuringNestedCall = queue->queuedBatchCount();
        return std::string();
    });
    bed.run(R"([["e1","Echo","echo",[1]]])");
    EXPECT_EQ(queuedDuringNestedCall, 1u);
    EXPECT_EQ(queue->queuedBatchCount(), 0u);
}

TEST(CommandDelegate, DeliveryLineCarriesStatusMessageAndKeepCallback)
{
    struct Case {
        VNLPluginResult result;
        std::optional<std::string> callbackId;
        const char* line;
    };
    auto kept = VNLPluginResult::resultWithStatusMessageAsInt(1, 5);
    kept.setKeepCallbackAsBool(true);
    // Fields are the quoted callback id, the status, the message as JSON and keepCallback as 0 or
    // 1; a missing callback id becomes ''.
    const Case cases[] = {
        { VNLPluginResult::resultWithStatusMessageAsString(1, "ok"), "cb3", "'cb3',1,\"ok\",0" },
        { VNLPluginResult(), "cb4", "'cb4',0,null,0" },
        { kept, "cb5", "'cb5',1,5,1" },
        { VNLPluginResult::resultWithStatusMessageToErrorObject(9, 3), std::nullopt, "'',9,{\"code\":3},0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VNLCommandDelegateImpl::deliveryLine(c.result, c.callbackId),
                  kDeliveryPrefix + c.line + ")");
}

TEST(CommandDelegate, OutsideAPassDeliveryIsPostedAndKeepsOrder)
{
    TestBed bed;
    auto* delegate = bed.container().commandDelegate();
    // Outside a pass, results and evalJs are posted rather than evaluated, then run in call order
    // on runPending.
    delegate->sendPluginResult(VNLPluginResult::resultWithStatusMessageAsInt(1, 1), std::string("a"));
    delegate->evalJs("x()");
    delegate->sendPluginResult(VNLPluginResult::resultWithStatusMessageAsInt(1, 2), std::string("b"));
    EXPECT_TRUE(bed.webView().evaluated().empty());
    RunLoop::runPending();
    const auto& lines = bed.webView().evaluated();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kDeliveryPrefix + "'a',1,1,0)");
    // evalJs wraps the script in a function handed to nativeEvalAndFetch.
    EXPECT_EQ(lines[1], "varnel.require('varnel/exec').nativeEvalAndFetch(function(){x()})");
    EXPECT_EQ(lines[2], kDeliveryPrefix + "'b',1,2,0)");
}

TEST(CommandDelegate, UnscheduledEvaluationRunsAtOnceAndDuringAPassDeliveryIsImmediate)
{
    TestBed bed;
    // With scheduling off the script is evaluated right away, not posted.
    bed.container().commandDelegate()->evalJsScheduledOnRunLoop("now()", false);
    ASSERT_EQ(bed.webView().evaluated().size(), 1u);
    // The x delimiter is needed because the batch contains )" which would end a plain raw string.
    // Inside a pass the evalJs made by evalDuring is evaluated at once.
    bed.run(R"x([["d1","Recorder","evalDuring",["inside()"]]])x");
    ASSERT_EQ(bed.webView().evaluated().size(), 2u);
    EXPECT_EQ(bed.webView().evaluated()[1], "varnel.require('varnel/exec').nativeEvalAndFetch(function(){inside()})");
}

TEST(CommandDelegate, BackgroundResultsArePostedToTheMainThread)
{
    TestBed bed;
    auto* delegate = bed.container().commandDelegate();
    std::atomic<bool> returned { false };
    // The task runs on the background pool and its result is posted for the main run loop, so
    // nothing appears until runPending.
    delegate->runInBackground([&] {
        delegate->sendPluginResult(VNLPluginResult::resultWithStatusMessageAsString(1, "bg"), std::string("w"));
        returned = true;
    });
    // Waiting for the pool to go idle ensures the worker finished before the checks.
    platform::BackgroundPool::shared().waitUntilIdle();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(bed.webView().evaluated().empty()) << "evalJs from a worker returns before the script runs";
    RunLoop::runPending();
    ASSERT_EQ(bed.webView().evaluated().size(), 1u);
    EXPECT_EQ(bed.webView().evaluated()[0], kDeliveryPrefix + "'w',1,\"bg\",0)");
}

TEST(CommandDelegate, PostedDeliveryAfterTheContainerIsGoneIsDropped)
{
    auto bed = std::make_unique<TestBed>();
    bed->container().commandDelegate()->sendPluginResult(VNLPluginResult::resultWithStatus(1), std::string("gone"));
    // Destroying the bed leaves a delivery posted; running it afterwards must drop it instead of
    // touching the freed container.
    bed.reset();
    RunLoop::runPending();
    SUCCEED() << "no use after free under the sanitizers";
}

TEST(CommandDelegate, PathForResourceLooksInTheWebFolder)
{
    TestBed bed;
    auto* delegate = bed.container().commandDelegate();
    EXPECT_EQ(delegate->pathForResource("index.html"), test::fixturePath("bundles/basic/www/index.html"));
    EXPECT_EQ(delegate->pathForResource("img/a.png"), test::fixturePath("bundles/basic/www/img/a.png"));
    EXPECT_FALSE(delegate->pathForResource("missing.html").has_value());
    EXPECT_FALSE(delegate->pathForResource("../../../outside.txt").has_value()) << "outside the bundle";
}

} // namespace
} // namespace varnel
