/*
 * Tests how the container picks supported interface orientations, asks the page about rotation,
 * tells older systems the page angle, and builds, places, hides and shows the splash image and
 * spinner. OrientationBundle copies the basic fixture bundle into a temporary folder, merges the
 * extra keys into its two property lists and writes placeholder image files. Container builds that
 * bundle first, opens a TestBed on it and points the container at a RecordingSplashOverlay, so
 * each test can inspect recorded views, evaluated scripts and log lines. pageAnswers installs a
 * web view responder that plays the page's shouldRotateToOrientation function.
 */
#include "bridge/VNLPlugin.hpp"
#include "container/VNLViewControllerProvider.hpp"
#include "platform/ApplicationNotifications.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PropertyList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "platform/sim/RecordingSplashOverlay.hpp"
#include "platform/sim/SimulatedDevice.hpp"
#include "support/TestBed.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using platform::DeviceIdiom;
using platform::DeviceOrientation;
using platform::RecordingSplashOverlay;
using platform::SpinnerStyle;
using test::TemporaryFolder;
using test::TestBed;

// Expected splash rotations are in radians, so quarter and half turns are written as fractions of
// pi.
constexpr double pi = std::numbers::pi;

// The basic fixture bundle with information keys and configuration keys added, the splash
// screen plugin mapped, and empty files standing for the named images.
class OrientationBundle {
public:
    // Both lists are read from the fixture rather than the copy, which holds the same content, and
    // each given key replaces the whole top-level entry of that name.
    OrientationBundle(const Json& info, const Json& settings, const std::vector<std::string>& images)
    {
        const fs::path fixture = test::fixturePath("bundles/basic");
        fs::copy(fixture, m_folder.path(), fs::copy_options::recursive);
        const fs::path root = m_folder.path();
        auto infoList = platform::PropertyList::readFile((fixture / "Info.plist").string()).value();
        for (const auto& [key, value] : info.items())
            infoList[key] = value;
        platform::PropertyList::writeFile((root / "Info.plist").string(), infoList);
        auto settingsList = platform::PropertyList::readFile((fixture / "Varnel.plist").string()).value();
        // The plugin mapping is set before the settings loop, so a test passing its own "Plugins"
        // key would replace this mapping entirely.
        settingsList["Plugins"]["SplashScreen"] = "VNLSplashScreen";
        for (const auto& [key, value] : settings.items())
            settingsList[key] = value;
        platform::PropertyList::writeFile((root / "Varnel.plist").string(), settingsList);
        for (const auto& image : images)
            std::ofstream(root / image) << "png";
    }
    const std::string& path() const { return m_folder.path(); }

private:
    TemporaryFolder m_folder;
};

// Members are built in declaration order, so the bundle's files exist before the TestBed opens its
// path; the overlay is already built when the constructor body hands its address to the container.
struct Container {
    // With no arguments the bundle keeps the fixture's keys and holds a single Default.png.
    explicit Container(const Json& info = Json::object(), const Json& settings = Json::object(),
                       const std::vector<std::string>& images = { "Default.png" })
        : bundle(info, settings, images)
        , bed(bundle.path())
    {
        bed.container().setSplashOverlay(&overlay);
    }
    platform::SimulatedDevice& device() { return *bed.platform().simulatedDevice(); }
    VNLViewController& container() { return bed.container(); }
    // The page answers shouldRotateToOrientation(angle) with answer(angle); other lines with nothing.
    void pageAnswers(std::function<std::string(int)> answer)
    {
        // Any script that does not call shouldRotateToOrientation gets an empty answer, so only
        // the rotation queries are steered by the test.
        bed.webView().setResponder([answer](const std::string& script) -> std::string {
            const std::string call = "window.shouldRotateToOrientation(";
            auto at = script.find(call);
            if (at == std::string::npos)
                return {};
            // stoi reads the digits after the open bracket and stops at the closing one, so
            // "...shouldRotateToOrientation(-90);" passes -90 to answer.
            return answer(std::stoi(script.substr(at + call.size())));
        });
    }

    OrientationBundle bundle;
    TestBed bed;
    RecordingSplashOverlay overlay;
};

TEST(Orientation, SupportedListKeepsRecognisedNamesInFileOrderAndFallsBackToPortrait)
{
    struct Case {
        Json list;
        std::vector<int> expected;
    };
    // Unknown names and non-string entries such as 7 are dropped; a missing list, a list with
    // nothing recognised, or a single string instead of an array all fall back to portrait (1).
    const Case cases[] = {
        { Json(), { 1 } },
        { Json::array({ "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight" }), { 4, 3 } },
        { Json::array({ "Sideways", "UIInterfaceOrientationPortraitUpsideDown", 7 }), { 2 } },
        { Json::array({ "Sideways" }), { 1 } },
        { Json("UIInterfaceOrientationLandscapeLeft"), { 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VNLViewController::parseInterfaceOrientations(c.list), c.expected) << c.list.dump();

    // The same list given through Info.plist shows the container keeping file order: landscape
    // left before right gives 4 then 3.
    Container landscape(Json { { "UISupportedInterfaceOrientations",
                            Json::array({ "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight" }) } });
    EXPECT_EQ(landscape.container().supportedOrientations(), (std::vector<int> { 4, 3 }));
    EXPECT_TRUE(landscape.container().supportsOrientation(3));
    EXPECT_FALSE(landscape.container().supportsOrientation(1));
}

TEST(Orientation, PageAnglesOfOrientationNumbers)
{
    // Orientations 1 to 4 map to 0, 180, 90 and -90; anything outside that range, such as 0, 5 or
    // -1, reads as angle 0.
    const std::pair<int, int> angles[] = { { 1, 0 }, { 2, 180 }, { 3, 90 }, { 4, -90 }, { 0, 0 }, { 5, 0 }, { -1, 0 } };
    for (auto [orientation, angle] : angles)
        EXPECT_EQ(VNLViewController::mapIosOrientationToJsOrientation(orientation), angle) << orientation;
}

TEST(Orientation, WithoutAPageFunctionTheSupportedListDecides)
{
    // The default bundle allows portrait only, and with no page function the list alone answers.
    Container portraitOnly;
    EXPECT_TRUE(portraitOnly.container().shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(portraitOnly.container().shouldAutorotateToInterfaceOrientation(3));
    // The mask sets bit 1 << orientation, so portrait alone gives 1 << 1 = 2 and landscape right
    // alone gives 1 << 3 = 8.
    EXPECT_EQ(portraitOnly.container().supportedInterfaceOrientations(), 2);

    Container landscape(Json { { "UISupportedInterfaceOrientations", Json::array({ "UIInterfaceOrientationLandscapeRight" }) } });
    EXPECT_TRUE(landscape.container().shouldAutorotateToInterfaceOrientation(3));
    EXPECT_EQ(landscape.container().supportedInterfaceOrientations(), 8);
}

TEST(Orientation, ThePageVetoesEachOrientationWithItsBooleanReading)
{
    Container c;
    c.pageAnswers([](int) { return "false"; });
    // A page answering false vetoes even portrait, which the list allows, so the mask drops to 0.
    EXPECT_EQ(c.container().supportedInterfaceOrientations(), 0);
    // The page is asked once per orientation, in the order 1 to 4, with the page angles.
    const std::vector<std::string> expected = {
        "window.shouldRotateToOrientation && window.shouldRotateToOrientation(0);",
        "window.shouldRotateToOrientation && window.shouldRotateToOrientation(180);",
        "window.shouldRotateToOrientation && window.shouldRotateToOrientation(90);",
        "window.shouldRotateToOrientation && window.shouldRotateToOrientation(-90);",
    };
    EXPECT_EQ(c.bed.webView().evaluated(), expected);

    // A page that takes only landscape, against a list of portrait only.
    c.pageAnswers([](int angle) { return angle == 90 || angle == -90 ? "true" : "false"; });
    // Here the page's answer overrides the list in the other direction: angles 90 and -90 are
    // orientations 3 and 4, giving 1 << 3 | 1 << 4 = 24 though the list names only portrait.
    EXPECT_EQ(c.container().supportedInterfaceOrientations(), 8 | 16);

    // The page's answer is read as text: these cases show "YES", " 1" with a leading space and "t"
    // counting as true, while "no" and "undefined" count as false.
    const std::pair<const char*, bool> readings[] = {
        { "true", true }, { "YES", true }, { " 1", true }, { "t", true },
        { "false", false }, { "0", false }, { "no", false }, { "undefined", false },
    };
    for (auto [text, expected] : readings) {
        c.pageAnswers([text](int) { return text; });
        EXPECT_EQ(c.container().shouldAutorotateToInterfaceOrientation(1), expected) << text;
    }
}

TEST(Orientation, OrientationLinesOnlyBelowSystemFive)
{
    // The expected text must match the generated script exactly, including the run of spaces
    // between the getter and the event call; -90 is the page angle of orientation 4.
    const std::string line = "window.__defineGetter__('orientation',function(){ return -90; });"
                             "                                   varnel.fireWindowEvent('orientationchange');";
    Container c;
    c.device().setSystemVersion("4.3");
    c.container().didRotateFromInterfaceOrientation(4);
    // Pending run loop work is drained before reading, so a script queued on the run loop is
    // included in the evaluated lines.
    platform::RunLoop::runPending();
    ASSERT_EQ(c.bed.webView().evaluated().size(), 1u);
    EXPECT_NE(c.bed.webView().evaluated()[0].find(line), std::string::npos) << c.bed.webView().evaluated()[0];

    c.bed.webView().clearEvaluated();
    // "12" still counts as at least 5, which shows the version is compared by number, not as text
    // where "12" would sort before "5".
    for (const char* version : { "5.0", "5.1", "12" }) {
        c.device().setSystemVersion(version);
        c.container().didRotateFromInterfaceOrientation(4);
    }
    platform::RunLoop::runPending();
    EXPECT_TRUE(c.bed.webView().evaluated().empty());
}

TEST(Orientation, FinishedLoadTellsThePageTheDeviceOrientationOnOldSystems)
{
    Container c;
    c.device().setSystemVersion("4.3");
    // Device landscape left corresponds to interface orientation 3, whose page angle is 90, hence
    // the "return 90" in the first line.
    c.device().setOrientation(DeviceOrientation::LandscapeLeft);
    c.container().webViewDidFinishLoad();
    platform::RunLoop::runPending();
    const auto& lines = c.bed.webView().evaluated();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("return 90; });"), std::string::npos) << lines[0];
    // The second line finishes the load by giving the page the container's address.
    EXPECT_NE(lines[1].find("varnel.iOSVCAddr="), std::string::npos);
}

TEST(SplashScreen, ImageNameRotationAndCentreOnATablet)
{
    struct Case {
        DeviceOrientation device;
        int statusBar;
        std::string image;
        double rotation;
        double x;
        double y;
    };
    // A 768 by 1024 screen with a status bar 20 thick.
    const Case cases[] = {
        { DeviceOrientation::Portrait, 1, "Default-Portrait", 0, 384, 522 },
        { DeviceOrientation::PortraitUpsideDown, 1, "Default-Portrait", pi, 384, 502 },
        { DeviceOrientation::LandscapeLeft, 1, "Default-Landscape", pi / 2, 374, 512 },
        { DeviceOrientation::LandscapeRight, 1, "Default-Landscape", -pi / 2, 394, 512 },
        { DeviceOrientation::FaceUp, 4, "Default-Landscape", -pi / 2, 394, 512 },
        { DeviceOrientation::Unknown, 1, "Default-Portrait", 0, 384, 522 },
    };
    for (const auto& c : cases) {
        // Each case builds a fresh bundle and overlay so views recorded in one case cannot be
        // found in the next.
        Container bed(Json::object(), Json::object(), { "Default-Portrait.png", "Default-Landscape.png" });
        bed.device().setIdiom(DeviceIdiom::Pad);
        bed.device().setOrientation(c.device);
        // The status bar orientation is what decides the placement when the device reports face up
        // or unknown.
        bed.overlay.statusBarOrientationValue = c.statusBar;
        // Capturing the log shows the tablet names were found, because a missing image logs a
        // warning.
        LogCapture log;
        bed.container().showSplashScreen();
        const auto* image = bed.overlay.viewWithTag(VNLViewController::kSplashImageTag);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->imagePath);
        EXPECT_EQ(fs::path(*image->imagePath).filename(), c.image + ".png") << int(c.device);
        EXPECT_DOUBLE_EQ(image->rotation, c.rotation) << int(c.device);
        EXPECT_DOUBLE_EQ(image->centre.x, c.x) << int(c.device);
        EXPECT_DOUBLE_EQ(image->centre.y, c.y) << int(c.device);
        EXPECT_FALSE(log.contains("WARNING"));
    }
}

TEST(SplashScreen, BaseNameFromLaunchImageFileOrTheTallScreen)
{
    struct Case {
        Json info;
        DeviceIdiom idiom;
        platform::Size screen;
        std::string expected;
    };
    // A phone screen 568 tall picks the "-568h" name, but 568 wide does not, so only height
    // counts; a UILaunchImageFile name replaces "Default" and gets no "-568h", while a tablet
    // still adds "-Portrait".
    const Case cases[] = {
        { Json::object(), DeviceIdiom::Phone, { 320, 568 }, "Default-568h" },
        { Json::object(), DeviceIdiom::Phone, { 320, 480 }, "Default" },
        { Json::object(), DeviceIdiom::Phone, { 568, 320 }, "Default" },
        { { { "UILaunchImageFile", "Launch" } }, DeviceIdiom::Phone, { 320, 568 }, "Launch" },
        { { { "UILaunchImageFile", "Launch" } }, DeviceIdiom::Pad, { 768, 1024 }, "Launch-Portrait" },
    };
    for (const auto& c : cases) {
        // The bundle holds only the expected file, so a set image path proves that name was
        // chosen.
        Container bed(c.info, Json::object(), { c.expected + ".png" });
        bed.device().setIdiom(c.idiom);
        bed.overlay.screen = c.screen;
        bed.container().showSplashScreen();
        const auto* image = bed.overlay.viewWithTag(VNLViewController::kSplashImageTag);
        ASSERT_TRUE(image && image->imagePath) << c.expected;
        EXPECT_EQ(fs::path(*image->imagePath).filename(), c.expected + ".png");
        // Off a tablet the image is neither turned nor shifted.
        if (c.idiom == DeviceIdiom::Phone) {
            EXPECT_EQ(image->rotation, 0);
            EXPECT_EQ(image->centre.x, c.screen.width / 2);
            EXPECT_EQ(image->centre.y, c.screen.height / 2);
        }
    }
}

TEST(SplashScreen, MissingImageIsLoggedAndAnEmptyViewShown)
{
    // No image files at all, so the tall phone name cannot be found.
    Container c(Json::object(), Json::object(), {});
    c.overlay.screen = { 320, 568 };
    c.device().setOrientation(DeviceOrientation::LandscapeLeft);
    LogCapture log;
    c.container().showSplashScreen();
    // The warning reports the base name, orientation 3 for landscape left and 0 for not a tablet;
    // the last log line is printed if the check fails.
    EXPECT_TRUE(log.contains("WARNING: Splash-screen image 'Default-568h' was not found. Orientation: 3, iPad: 0"))
        << (log.lines().empty() ? "" : log.lines().back());
    const auto* image = c.overlay.viewWithTag(VNLViewController::kSplashImageTag);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->imagePath);
    // The empty image view is still created and laid out exactly once.
    EXPECT_EQ(c.overlay.layouts, 1);
}

TEST(SplashScreen, ResolvedNamesBelowSystemFour)
{
    Container c;
    const struct {
        const char* version;
        DeviceIdiom idiom;
        const char* expected;
    } cases[] = {
        { "3.2", DeviceIdiom::Pad, "Default~ipad.png" },
        { "3.1.3", DeviceIdiom::Phone, "Default.png" },
        { "4.0", DeviceIdiom::Pad, "Default" },
        { "12", DeviceIdiom::Phone, "Default" },
    };
    for (const auto& entry : cases) {
        c.device().setSystemVersion(entry.version);
        c.device().setIdiom(entry.idiom);
        // resolveImageResource is static, yet its result follows the version and idiom set on the
        // simulated device.
        EXPECT_EQ(VNLViewController::resolveImageResource("Default"), entry.expected) << entry.version;
    }
    // The resolved name with its extension still finds the bundle's image.
    Container old(Json::object(), Json::object(), { "Default-Portrait~ipad.png" });
    old.device().setSystemVersion("3.2");
    old.device().setIdiom(DeviceIdiom::Pad);
    LogCapture log;
    old.container().showSplashScreen();
    EXPECT_FALSE(log.contains("WARNING"));
}

// Each case checks the spinner made at the screen centre and animating, whether or not it is
// added.
TEST(SplashScreen, SpinnerStyleTagAndWhetherItIsAdded)
{
    struct Case {
        Json settings;
        SpinnerStyle style;
        bool added;
    };
    // Unknown styles such as "purple" fall back to gray; a false ShowSplashScreenSpinner leaves
    // the spinner made but not added, while the string "YES" counts as true.
    const Case cases[] = {
        { Json::object(), SpinnerStyle::Gray, true },
        { { { "TopActivityIndicator", "white" } }, SpinnerStyle::White, true },
        { { { "TopActivityIndicator", "whiteLarge" } }, SpinnerStyle::WhiteLarge, true },
        { { { "TopActivityIndicator", "purple" } }, SpinnerStyle::Gray, true },
        { { { "ShowSplashScreenSpinner", false } }, SpinnerStyle::Gray, false },
        { { { "ShowSplashScreenSpinner", "YES" } }, SpinnerStyle::Gray, true },
    };
    for (const auto& c : cases) {
        Container bed(Json::object(), c.settings);
        bed.container().showSplashScreen();
        const auto* spinner = bed.overlay.viewWithTag(VNLViewController::kSplashSpinnerTag);
        ASSERT_NE(spinner, nullptr) << c.settings.dump();
        EXPECT_EQ(spinner->spinnerStyle, c.style) << c.settings.dump();
        EXPECT_EQ(spinner->added, c.added) << c.settings.dump();
        EXPECT_TRUE(spinner->animating);
        EXPECT_EQ(spinner->centre.x, bed.overlay.screen.width / 2);
        EXPECT_EQ(spinner->centre.y, bed.overlay.screen.height / 2);
    }
}

TEST(SplashScreen, MadeOnceAtTheFirstOrientationNotificationWhenWanted)
{
    Container unwanted;
    // While splash screens are not wanted, the orientation notification makes nothing.
    platform::NotificationCenter::defaultCenter().post(platform::kDeviceOrientationDidChangeNotification);
    EXPECT_TRUE(unwanted.overlay.views.empty());
    EXPECT_FALSE(unwanted.container().hasSplashScreen());

    Container c;
    c.container().setUseSplashScreen(true);
    platform::NotificationCenter::defaultCenter().post(platform::kDeviceOrientationDidChangeNotification);
    // Two views, image and spinner, appear at the first notification; a later rotation adds none.
    ASSERT_EQ(c.overlay.views.size(), 2u);
    c.device().rotateTo(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(c.overlay.views.size(), 2u);
}

TEST(SplashScreen, HiddenAtLoadFinishUnlessAutoHideIsOff)
{
    for (bool autoHide : { true, false }) {
        Container c(Json::object(), autoHide ? Json::object() : Json { { "AutoHideSplashScreen", false } });
        c.container().setUseSplashScreen(true);
        // Calling receivedOrientationChange directly makes the splash screen without posting a
        // notification.
        c.container().receivedOrientationChange();
        c.container().webViewDidFinishLoad();
        // Load finish hides the views tagged 1 and 2 only when AutoHideSplashScreen is left at its
        // default.
        EXPECT_EQ(c.overlay.viewWithTag(1)->hidden, autoHide);
        EXPECT_EQ(c.overlay.viewWithTag(2)->hidden, autoHide);
    }
}

TEST(SplashScreen, PluginHidesAndShowsAgainWithoutAnswering)
{
    // Auto hide is off so the splash stays visible until the plugin commands act on it.
    Container c(Json::object(), { { "AutoHideSplashScreen", false } });
    c.container().showSplashScreen();
    // The queued command names the service mapped to VNLSplashScreen in the bundle and the action
    // "hide".
    c.bed.run(R"([["SplashScreen1","SplashScreen","hide",[]]])");
    EXPECT_TRUE(c.overlay.viewWithTag(1)->hidden);
    EXPECT_TRUE(c.overlay.viewWithTag(2)->hidden);
    // Arguments to "show" are not used; the same two views become visible again, with none added.
    c.bed.run(R"([["SplashScreen2","SplashScreen","show",["ignored"]]])");
    EXPECT_FALSE(c.overlay.viewWithTag(1)->hidden);
    EXPECT_FALSE(c.overlay.viewWithTag(2)->hidden);
    EXPECT_EQ(c.overlay.views.size(), 2u);
    platform::RunLoop::runPending();
    // Nothing is evaluated even after pending work runs, so neither command sends an answer back
    // to the page.
    EXPECT_TRUE(c.bed.webView().evaluated().empty());
}

TEST(SplashScreen, PluginDoesNothingWhenTheSplashScreenWasNeverMade)
{
    Container c;
    // With no splash screen made, both commands leave the overlay empty and create nothing.
    c.bed.run(R"([[null,"SplashScreen","hide",[]],[null,"SplashScreen","show",[]]])");
    EXPECT_TRUE(c.overlay.views.empty());
    EXPECT_FALSE(c.container().hasSplashScreen());
}

// Lets a test act as the application delegate that hands out a chosen container.
class Provider : public platform::DynamicObject, public VNLViewControllerProvider {
public:
    explicit Provider(VNLViewController* container)
        : m_container(container)
    {
    }
    VNLViewController* viewController() const override { return m_container; }

private:
    VNLViewController* m_container;
};

TEST(SplashScreen, PluginReachesTheApplicationDelegatesContainerWhenThereIsOne)
{
    Container c;
    c.container().showSplashScreen();
    VNLViewController delegateContainer;
    RecordingSplashOverlay delegateOverlay;
    delegateContainer.setSplashOverlay(&delegateOverlay);
    delegateContainer.showSplashScreen();

    // Once this delegate is set, the plugin acts on the delegate's container instead of the one
    // the command arrived through.
    Provider provider(&delegateContainer);
    VNLPlugin::setAppDelegate(&provider);
    c.bed.run(R"([[null,"SplashScreen","hide",[]]])");
    // The delegate is static state and points at locals, so it is cleared before they go out of
    // scope and before other tests run.
    VNLPlugin::setAppDelegate(nullptr);

    EXPECT_TRUE(delegateOverlay.viewWithTag(1)->hidden);
    // The bed's own splash image stays visible, showing only the delegate's container was hidden.
    EXPECT_FALSE(c.overlay.viewWithTag(1)->hidden);
}

} // namespace
} // namespace varnel
