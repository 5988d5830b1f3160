#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "support/TestBed.hpp"
#include "support/TestRecorder.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using platform::NotificationCenter;
using test::TestBed;
using test::TestRecorder;

TEST(PluginRegistry, LoadsTheConfigurationAndLowerCasesServiceNames)
{
    TestBed bed;
    auto& container = bed.container();
    EXPECT_EQ(container.pluginsMap()["echo"], "VNLEcho");
    EXPECT_EQ(container.pluginsMap()["debug console"], "VNLDebugConsole");
    EXPECT_FALSE(container.pluginsMap().contains("Echo"));
    EXPECT_EQ(container.settings()["ExternalHosts"][0], "127.0.0.1");

    const int before = TestRecorder::instances;
    VNLPlugin* a = container.getCommandInstance("recorder");
    EXPECT_EQ(container.getCommandInstance("Recorder"), a);
    EXPECT_EQ(container.getCommandInstance("RECORDER"), a);
    EXPECT_EQ(TestRecorder::instances - before, 1);
    EXPECT_EQ(a->viewController(), &container);
    EXPECT_EQ(a->commandDelegate(), container.commandDelegate());
    EXPECT_EQ(a->webView(), &bed.webView());
}

TEST(PluginRegistry, SettingsArriveAfterTheInitialiser)
{
    TestBed bed;
    auto* recorder = dynamic_cast<TestRecorder*>(bed.container().getCommandInstance("Recorder"));
    ASSERT_NE(recorder, nullptr);
    EXPECT_FALSE(recorder->hadSettingsDuringInit);
    EXPECT_EQ(recorder->settings(), Json::parse(R"({"mode":"strict"})"));
    EXPECT_FALSE(recorder->hasPendingOperation());
    EXPECT_FALSE(bed.container().getCommandInstance("Echo")->settings().has_value());
}

TEST(PluginRegistry, UnknownServicesAndMissingClasses)
{
    TestBed bed;
    LogCapture log;
    EXPECT_EQ(bed.container().getCommandInstance("NotMapped"), nullptr);
    EXPECT_TRUE(log.lines().empty());
    bed.run(R"([["g1","Ghost","act",[]],["g2","Ghost","act",[]],["p1","Plain","act",[]]])");
    EXPECT_EQ(log.count("VNLPlugin class VNLNoSuchClass (pluginName: Ghost) does not exist."), 2u);
    EXPECT_EQ(log.count("VNLPlugin class TestPlainObject (pluginName: Plain) does not exist."), 1u);
    EXPECT_EQ(log.count("FAILED pluginJSON"), 3u);
    EXPECT_TRUE(bed.container().pluginObjects().empty());
}

TEST(PluginRegistry, MissingFileOrPluginsKeyWarns)
{
    {
        LogCapture log;
        TestBed bed("bundles/noconfig");
        EXPECT_TRUE(log.contains("WARNING: Varnel.plist is missing."));
        EXPECT_TRUE(bed.container().pluginsMap().empty());
    }
    {
        LogCapture log;
        TestBed bed("bundles/noplugins");
        EXPECT_TRUE(log.contains("WARNING: Plugins key in Varnel.plist is missing! Varnel will not work, you need to have this key."));
        EXPECT_EQ(bed.container().getCommandInstance("Echo"), nullptr);
        EXPECT_TRUE(bed.container().settings().contains("ExternalHosts"));
    }
}

TEST(PluginRegistry, RegisterPluginReplacesTheEarlierOne)
{
    TestBed bed;
    auto* first = bed.container().getCommandInstance("Recorder");
    auto replacement = std::make_unique<TestRecorder>();
    auto* second = replacement.get();
    bed.container().commandDelegate()->registerPlugin(std::move(replacement), "TestRecorder");
    EXPECT_NE(first, second);
    EXPECT_EQ(bed.container().getCommandInstance("recorder"), second);
    EXPECT_EQ(second->viewController(), &bed.container());
}

TEST(Plugin, NotificationsReachLivePluginsOnly)
{
    TestBed bed;
    auto* recorder = dynamic_cast<TestRecorder*>(bed.container().getCommandInstance("Recorder"));
    auto& center = NotificationCenter::defaultCenter();
    center.post(VNLPluginResetNotification);
    center.post(VNLPluginHandleOpenURLNotification, std::string("myapp://open"));
    EXPECT_EQ(recorder->resets, 1);
    EXPECT_EQ(recorder->openURLs, 1);

    const int destroyedBefore = TestRecorder::destroyed;
    {
        TestBed other;
        other.container().getCommandInstance("Recorder");
    }
    EXPECT_EQ(TestRecorder::destroyed - destroyedBefore, 1);
    center.post(VNLPluginResetNotification); // the destroyed plugin must not be called
    EXPECT_EQ(recorder->resets, 2);
}

TEST(Plugin, DisposeClearsLinksButKeepsSettings)
{
    TestBed bed;
    auto* recorder = bed.container().getCommandInstance("Recorder");
    recorder->dispose();
    EXPECT_EQ(recorder->webView(), nullptr);
    EXPECT_EQ(recorder->viewController(), nullptr);
    EXPECT_EQ(recorder->commandDelegate(), nullptr);
    EXPECT_TRUE(recorder->settings().has_value());
}

TEST(Plugin, OlderAnsweringStyleEvaluatesWrappedLines)
{
    TestBed bed;
    auto* recorder = bed.container().getCommandInstance("Recorder");
    const auto result = VNLPluginResult::resultWithStatus(VNLStatusOK);
    EXPECT_EQ(recorder->success(result, "cb1"), "");
    EXPECT_EQ(recorder->error(result, "cb2"), "");
    platform::RunLoop::runPending();
    const auto& lines = bed.webView().evaluated();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "varnel.require('varnel/exec').nativeEvalAndFetch(function(){"
                            + result.toSuccessCallbackString("cb1") + "})");
    EXPECT_EQ(lines[1], "varnel.require('varnel/exec').nativeEvalAndFetch(function(){"
                            + result.toErrorCallbackString("cb2") + "})");

    bed.webView().setResponder([](const std::string&) { return std::string("42"); });
    EXPECT_EQ(recorder->writeJavascript("6*7"), "42");
    EXPECT_EQ(bed.webView().evaluated().back(), "6*7");
}

} // namespace
} // namespace varnel
