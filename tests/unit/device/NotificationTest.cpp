/*
 * Tests the Notification plugin's dialogs and vibration against the simulated alerts and vibrator
 * of a test bed, along with the string table that supplies translated defaults. A dialog stays
 * open until a test presses a button by index. The answer is queued on the run loop, so tests call
 * runPending before reading the evaluated nativeCallback lines. Pressed indexes count from zero,
 * while delivered answers count from one. The last tests check which dialogs and vibrator a
 * Platform picks once shell services are set.
 */
#include "DeliveredResult.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/StringTable.hpp"
#include "platform/Vibrator.hpp"
#include "platform/sim/SimulatedAlerts.hpp"
#include "platform/sim/SimulatedVibrator.hpp"
#include "plugins/device/VNLNotification.hpp"
#include "support/TestBed.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using platform::RunLoop;
using platform::SimulatedAlerts;
using test::TestBed;
using Labels = std::vector<std::string>;

// The cast requires the test bed's alerts to be the simulated ones.
SimulatedAlerts& alerts(TestBed& bed)
{
    return dynamic_cast<SimulatedAlerts&>(bed.platform().alerts());
}

// Expects exactly one open dialog and returns an empty OpenAlert otherwise, so later checks fail
// rather than read past the end.
SimulatedAlerts::OpenAlert onlyOpenAlert(TestBed& bed)
{
    const auto open = alerts(bed).openAlerts();
    EXPECT_EQ(open.size(), 1u);
    return open.empty() ? SimulatedAlerts::OpenAlert {} : open.front();
}

// Every evaluated line must parse as a delivery; lines that fail are reported and left out of the
// result.
std::vector<test::DeliveredResult> deliveries(TestBed& bed)
{
    std::vector<test::DeliveredResult> delivered;
    for (const auto& line : bed.webView().evaluated()) {
        auto parsed = test::parseDelivery(line);
        EXPECT_TRUE(parsed) << line;
        if (parsed)
            delivered.push_back(*parsed);
    }
    return delivered;
}

// A confirm with only a message gets the title Confirm and the buttons OK and Cancel. Pressing
// index 1 delivers 2 once and closes the dialog, and a second press is refused.
TEST(Notification, ConfirmWithOnlyAMessageAnswersCancelAsTwo)
{
    TestBed bed;
    bed.run(R"([["c1","Notification","confirm",["Delete the note?"]]])");
    const auto shown = onlyOpenAlert(bed);
    EXPECT_EQ(shown.request.title, "Confirm");
    EXPECT_EQ(shown.request.message, "Delete the note?");
    EXPECT_EQ(shown.request.buttons, (Labels { "OK", "Cancel" }));
    RunLoop::runPending();
    EXPECT_TRUE(bed.webView().evaluated().empty()) << "nothing is sent before a button is pressed";

    ASSERT_TRUE(alerts(bed).press(shown.identifier, 1));
    RunLoop::runPending();
    const auto delivered = deliveries(bed);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].callbackId, "c1");
    EXPECT_EQ(delivered[0].status, 1);
    EXPECT_EQ(delivered[0].message, 2);
    EXPECT_FALSE(delivered[0].keepCallback);
    EXPECT_TRUE(alerts(bed).openAlerts().empty());
    EXPECT_FALSE(alerts(bed).press(shown.identifier, 0)) << "a dialog answers once";
}

// A missing or null title and button list fall back to Alert and a single OK, and a missing
// message stays absent. Empty strings are kept as given, and a comma list gives one button per
// item.
TEST(Notification, AlertDefaultsAndExplicitArguments)
{
    const struct {
        const char* arguments;
        std::string title;
        std::optional<std::string> message;
        Labels buttons;
    } cases[] = {
        { "[]", "Alert", std::nullopt, { "OK" } },
        { "[null,null,null]", "Alert", std::nullopt, { "OK" } },
        { R"(["Saved"])", "Alert", "Saved", { "OK" } },
        { R"(["Saved","",""])", "", "Saved", { "" } },
        { R"(["m","Pick one","Red,Green,Blue"])", "Pick one", "m", { "Red", "Green", "Blue" } },
    };
    for (const auto& c : cases) {
        TestBed bed;
        bed.run(std::string(R"([["a1","Notification","alert",)") + c.arguments + "]]");
        const auto shown = onlyOpenAlert(bed);
        EXPECT_EQ(shown.request.title, c.title) << c.arguments;
        EXPECT_EQ(shown.request.message, c.message) << c.arguments;
        EXPECT_EQ(shown.request.buttons, c.buttons) << c.arguments;
    }
}

TEST(Notification, ThirdOfThreeButtonsAnswersThree)
{
    TestBed bed;
    bed.run(R"([["a1","Notification","alert",["m","t","Red,Green,Blue"]]])");
    ASSERT_TRUE(alerts(bed).press(onlyOpenAlert(bed).identifier, 2));
    RunLoop::runPending();
    const auto delivered = deliveries(bed);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].message, 3);
}

// Every comma splits, so an empty list gives one empty label and a trailing comma adds an empty
// one. Spaces around labels are kept.
TEST(Notification, ButtonListIsSplitAtEveryCommaWithoutTrimming)
{
    const std::pair<std::string, Labels> cases[] = {
        { "OK", { "OK" } },
        { " Yes , No ", { " Yes ", " No " } },
        { "A,,B", { "A", "", "B" } },
        { "A,", { "A", "" } },
        { ",", { "", "" } },
        { "", { "" } },
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(VNLNotification::buttonLabels(list), expected) << '"' << list << '"';
}

// Answers arrive in the order buttons are pressed, not the order the dialogs opened. Index 2 of
// the second dialog gives 3, then index 0 of the first gives 1.
TEST(Notification, TwoDialogsAnswerTheirOwnCallbacksInAnyOrder)
{
    TestBed bed;
    bed.run(R"([["first","Notification","confirm",["one"]],["second","Notification","alert",["two","t","A,B,C"]]])");
    const auto open = alerts(bed).openAlerts();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].request.message, "one");
    EXPECT_EQ(open[1].request.message, "two");

    ASSERT_TRUE(alerts(bed).press(open[1].identifier, 2));
    ASSERT_TRUE(alerts(bed).press(open[0].identifier, 0));
    RunLoop::runPending();
    const auto delivered = deliveries(bed);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].callbackId, "second");
    EXPECT_EQ(delivered[0].message, 3);
    EXPECT_EQ(delivered[1].callbackId, "first");
    EXPECT_EQ(delivered[1].message, 1);
}

// In the translated bundle the default title and buttons come from the bundle's string table,
// while a title or button list given in the call is used unchanged.
TEST(Notification, DefaultsComeFromTheBundleStringTable)
{
    TestBed bed("bundles/translated");
    bed.run(R"([["c1","Notification","confirm",["Sicher?"]],["c2","Notification","confirm",["m","Own title","Own"]]])");
    const auto open = alerts(bed).openAlerts();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].request.title, "Bestätigen");
    EXPECT_EQ(open[0].request.buttons, (Labels { "Ja", "Nein" }));
    EXPECT_EQ(open[1].request.title, "Own title") << "a given title is not translated";
    EXPECT_EQ(open[1].request.buttons, (Labels { "Own" }));
}

// A number as the message, an array as the title and an object as the button list are each
// answered with status 8, and no dialog opens.
TEST(Notification, ArgumentOfTheWrongKindIsAnErrorAndShowsNothing)
{
    TestBed bed;
    bed.run(R"([["a1","Notification","alert",[5]],["a2","Notification","confirm",["m",["t"]]],["a3","Notification","alert",["m","t",{}]]])");
    EXPECT_TRUE(alerts(bed).openAlerts().empty());
    const auto delivered = deliveries(bed);
    ASSERT_EQ(delivered.size(), 3u);
    for (const auto& result : delivered)
        EXPECT_EQ(result.status, 8) << result.callbackId;
}

// Each vibrate call is counted by the simulated vibrator and sends no result, even after
// runPending.
TEST(Notification, VibrateIsRecordedAndNeverAnswers)
{
    TestBed bed;
    bed.run(R"([["v1","Notification","vibrate",[]],["v2","Notification","vibrate",["ignored"]]])");
    RunLoop::runPending();
    EXPECT_EQ(dynamic_cast<platform::SimulatedVibrator&>(bed.platform().vibrator()).vibrationCount(), 2u);
    EXPECT_TRUE(bed.webView().evaluated().empty());
    EXPECT_TRUE(alerts(bed).openAlerts().empty());
}

// A button index past the two confirm buttons and an unknown identifier are both refused. They
// leave the dialog open and deliver nothing.
TEST(Notification, PressingOutsideTheButtonsIsRefused)
{
    TestBed bed;
    bed.run(R"([["c1","Notification","confirm",["m"]]])");
    const auto shown = onlyOpenAlert(bed);
    EXPECT_FALSE(alerts(bed).press(shown.identifier, 2));
    EXPECT_FALSE(alerts(bed).press(shown.identifier + 1, 0));
    RunLoop::runPending();
    EXPECT_TRUE(bed.webView().evaluated().empty());
    EXPECT_EQ(alerts(bed).openAlerts().size(), 1u);
}

// Shell dialogs are used whether or not the platform simulates, but the shell vibrator only when
// it does not. setShellServices is global, so it is reset to empty afterwards. A non-simulating
// platform then falls back to SimulatedAlerts.
TEST(Notification, ShellDialogsServeEvenASimulatedRunButItsBellDoesNot)
{
    struct ShellAlerts : platform::Alerts {
        void show(const platform::AlertRequest&, ButtonHandler) override { }
    };
    struct ShellBell : platform::Vibrator {
        void vibrate() override { }
    };
    test::TemporaryFolder home;
    platform::Platform::setShellServices({ [] { return std::make_unique<ShellAlerts>(); },
                                           [] { return std::make_unique<ShellBell>(); } });
    for (bool simulate : { true, false }) {
        platform::Platform platform({ test::fixturePath("bundles/basic"), home.path(), simulate });
        EXPECT_NE(dynamic_cast<ShellAlerts*>(&platform.alerts()), nullptr) << simulate;
        EXPECT_EQ(dynamic_cast<ShellBell*>(&platform.vibrator()) != nullptr, !simulate) << simulate;
    }
    platform::Platform::setShellServices({});
    platform::Platform withoutShell({ test::fixturePath("bundles/basic"), home.path(), false });
    EXPECT_NE(dynamic_cast<SimulatedAlerts*>(&withoutShell.alerts()), nullptr);
}

// parse skips block and line comments and accepts spaces around = and before the semicolon. It
// unescapes quotes and \n, counts only real pairs in size, and answers a missing key with the key
// itself.
TEST(StringTable, ParsesQuotedPairsCommentsAndEscapes)
{
    const auto table = platform::StringTable::parse(
        "\xEF\xBB\xBF/* header */\n\"OK\" = \"Gut\";\n// line comment\n\"Say \\\"hi\\\"\"=\"Sag\\n\\\"hallo\\\"\" ;\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 2u);
    EXPECT_EQ(table->localizedString("OK"), "Gut");
    EXPECT_EQ(table->localizedString("Say \"hi\""), "Sag\n\"hallo\"");
    EXPECT_EQ(table->localizedString("Missing"), "Missing") << "the key stands in for a missing text";

    // A wide-character input with explicit length, since it contains zero bytes, parses to the
    // same kind of pair.
    const std::string utf16 { "\xFF\xFE\"\0A\0\"\0=\0\"\0B\0\"\0;\0", 18 };
    auto wide = platform::StringTable::parse(utf16);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->localizedString("A"), "B");

    // A missing semicolon, a missing =, an unterminated string, an unquoted key and an incomplete
    // byte sequence inside a value each make parse fail. Text holding only a comment gives an
    // empty table.
    for (const char* broken : { "\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b", "a = b;", "\"a\" = \"\xC3\";" })
        EXPECT_FALSE(platform::StringTable::parse(broken)) << broken;
    EXPECT_EQ(platform::StringTable::parse(" /* only a comment */ ")->size(), 0u);
}

} // namespace
} // namespace varnel
