/*
 * Tests the built-in diagnostic plugins Logger, Debug Console and Echo by running batches through
 * TestBed and reading the captured log and the evaluated delivery lines. It checks how each
 * formats its log output and that too few or wrongly typed arguments are answered as status 8
 * errors. It also checks whether Echo answers inside the pass or after it.
 */
#include "bridge/VNLCommandQueue.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "support/TestBed.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::TestBed;

TEST(Logger, LevelLogWritesTheMessageAlone)
{
    TestBed bed;
    LogCapture log;
    bed.run(R"([[null,"Logger","logLevel",["LOG","hello"]],[null,"Logger","logLevel",["WARN","hello"]],[null,"Logger","logLevel",["INFO",{"n":1}]]])");
    // LOG writes the message bare, other levels prefix it, and a non-string message is written as
    // JSON.
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "hello", "WARN: hello", "INFO: {\"n\":1}" }));
    EXPECT_TRUE(bed.webView().evaluated().empty()) << "no result is sent";
}

TEST(DebugConsole, LevelComesFromTheOptions)
{
    TestBed bed;
    LogCapture log;
    // The service name matches whatever its case; without a logLevel option the level is INFO, and
    // a number message is written as its JSON.
    bed.run(R"([[null,"Debug Console","log",["hello",{}]],[null,"debug console","log",["hello",{"logLevel":"ERROR"}]],[null,"Debug Console","log",[7]]])");
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "[INFO] hello", "[ERROR] hello", "[INFO] 7" }));
}

TEST(DiagnosticPlugins, TooFewArgumentsAreAnsweredAsJsonErrors)
{
    TestBed bed;
    LogCapture log;
    // The Logger call lacks its message and the Debug Console options are a string; because each
    // command has a callback id, each error is delivered to the page.
    bed.run(R"([["l1","Logger","logLevel",["WARN"]],["e1","Echo","echo",[]],["d1","Debug Console","log",["m","notadict"]]])");
    const auto& lines = bed.webView().evaluated();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("nativeCallback('l1',8,\"Logger.logLevel: argument 1 is missing\",0)"), std::string::npos);
    EXPECT_NE(lines[1].find("nativeCallback('e1',8,"), std::string::npos);
    EXPECT_NE(lines[2].find("nativeCallback('d1',8,\"Debug Console.log: argument 1 must be an object\",0)"), std::string::npos);
}

TEST(Echo, AnswersInsideThePassWithItsFirstArgument)
{
    TestBed bed;
    bool answeredDuringPass = false;
    bed.webView().setResponder([&](const std::string&) {
        // Records whether the queue was mid-pass at the moment of delivery.
        answeredDuringPass = bed.container().commandQueue()->currentlyExecuting();
        return std::string();
    });
    bed.run(R"([["e1","Echo","echo",["ping"]],["e2","Echo","echo",[12.5]],["e3","Echo","echo",[{"a":[1]}]]])");
    EXPECT_TRUE(answeredDuringPass);
    EXPECT_EQ(bed.webView().evaluated(),
              (std::vector<std::string> { "varnel.require('varnel/exec').nativeCallback('e1',1,\"ping\",0)",
                                          "varnel.require('varnel/exec').nativeCallback('e2',1,12.5,0)",
                                          "varnel.require('varnel/exec').nativeCallback('e3',1,{\"a\":[1]},0)" }));
}

TEST(Echo, AsyncAnswersAfterThePass)
{
    TestBed bed;
    bool answeredDuringPass = true;
    // Starts true so the check only passes if the delivery really came outside the pass.
    bed.webView().setResponder([&](const std::string&) {
        answeredDuringPass = bed.container().commandQueue()->currentlyExecuting();
        return std::string();
    });
    bed.run(R"([["a1","Echo","echoAsync",["later"]]])");
    EXPECT_TRUE(bed.webView().evaluated().empty());
    platform::RunLoop::runPending();
    ASSERT_EQ(bed.webView().evaluated().size(), 1u);
    EXPECT_EQ(bed.webView().evaluated()[0], "varnel.require('varnel/exec').nativeCallback('a1',1,\"later\",0)");
    EXPECT_FALSE(answeredDuringPass);
}

} // namespace
} // namespace varnel
