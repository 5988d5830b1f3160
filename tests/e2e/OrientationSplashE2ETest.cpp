// The splash screen and the page's orientation veto on the real GTK window and WebKitGTK web view.
#include "container/VNLViewController.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/linux/GtkAppWindow.hpp"
#include "platform/linux/GtkSplashOverlay.hpp"
#include "platform/sim/SimulatedDevice.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "support/E2EBundle.hpp"
#include "support/E2EPage.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using platform::DeviceOrientation;
using platform::RunLoop;

// The same time bound that E2EPage uses for its waits.
constexpr auto kBound = E2EPage::kBound;

// Takes every orientation it lists; the page refuses landscape until told otherwise.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><script src="varnel.js"></script><script>
window.asked = [];
window.allowLandscape = false;
window.shouldRotateToOrientation = function (angle) {
    asked.push(angle);
    return angle === 0 || angle === 180 || window.allowLandscape;
};
document.addEventListener('deviceready', function () { window.ready = true; });
</script></head><body><p>rotation</p></body></html>)";

// Writes a PNG of the given size filled with one colour, using GdkPixbuf.
void writePng(const fs::path& path, int width, int height)
{
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(image, 0x2060a0ff);
    gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
}

// The e2e bundle with the rotation page, every orientation, the splash screen plugin and its image.
class RotationBundle : public E2EBundle {
public:
    RotationBundle()
        : E2EBundle(options())
    {
        // The splash image is written into the bundle root at the window's own 400x600 size; the
        // splash test expects it to be shown as a pixbuf.
        writePng(fs::path(path()) / "Default.png", 400, 600);
    }

private:
    // Registers the SplashScreen plugin, lists all four interface orientations as supported and
    // adds the rotation page as www/rotate.html.
    static Options options()
    {
        return Options {
            .folderPrefix = "varnel-e2e-orientation",
            .settings = Json { { "Plugins", { { "SplashScreen", "VNLSplashScreen" } } } },
            .info = Json { { "UISupportedInterfaceOrientations",
                Json::array({ "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                    "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft" }) } },
            .files = { { "www/rotate.html", kPage } },
        };
    }
};

class CountingContainer : public VNLViewController {
public:
    // Counts each finished load after the base class has handled it, so tests can wait for the
    // first load.
    void webViewDidFinishLoad() override
    {
        VNLViewController::webViewDidFinishLoad();
        ++finishedLoads;
    }
    int finishedLoads = 0;
};

class OrientationSplashE2E : public ::testing::Test {
protected:
    // m_bundle is declared before m_platform, so its path and home exist when the platform is
    // built here; m_page, declared last, is ready by the time the body runs.
    OrientationSplashE2E()
        : m_platform(platform::Platform::Options { m_bundle.path(), m_bundle.home(), true })
        , window("Rotation", 400, 600)
    {
        registerBuiltinPlugins();
        container = std::make_unique<CountingContainer>();
        container->setStartPage("rotate.html");
        // The splash is switched on and given the window's overlay before viewDidLoad, while the
        // page has not loaded yet.
        container->setUseSplashScreen(true);
        container->setSplashOverlay(window.splashOverlay());
        // The window asks the container whether to follow a rotation; the destructor clears this
        // before the container is destroyed.
        window.setRotationDelegate(container.get());
        container->setWebViewFactory(m_page.factory([this] {
            auto options = E2EPage::standardOptions(m_bundle.webFolder(), m_bundle.home() + "/Library/WebKit");
            // Clears externalHosts from the standard options for this page.
            options.externalHosts.reset();
            return options;
        }));
        container->viewDidLoad();
        window.showWithContent(m_page.view());
    }
    ~OrientationSplashE2E() override
    {
        window.setRotationDelegate(nullptr);
        container.reset();
    }

    std::string eval(const std::string& script) { return m_page.eval(script); }
    bool waitFor(const std::string& condition) { return m_page.waitFor(condition); }
    // Waits, up to kBound, until the window reaches exactly the given size.
    bool windowIs(int width, int height)
    {
        return RunLoop::runUntil([&] { return window.size() == std::make_pair(width, height); }, kBound);
    }
    platform::SimulatedDevice& device() { return *platform::Platform::current().simulatedDevice(); }

    RotationBundle m_bundle;
    platform::Platform m_platform;
    platform::GtkAppWindow window;
    std::unique_ptr<CountingContainer> container;
    E2EPage m_page;
};

// Before the first load finishes, both the splash image and the spinner are showing; after it,
// both are hidden but still in the overlay.
TEST_F(OrientationSplashE2E, SplashLiesOverThePageUntilItHasLoaded)
{
    auto& overlay = window.gtkSplashOverlay();
    ASSERT_EQ(container->finishedLoads, 0);
    EXPECT_TRUE(overlay.isViewShowing(VNLViewController::kSplashImageTag));
    EXPECT_TRUE(overlay.isViewShowing(VNLViewController::kSplashSpinnerTag));
    GtkWidget* image = overlay.viewWithTag(VNLViewController::kSplashImageTag);
    ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_PIXBUF);

    ASSERT_TRUE(RunLoop::runUntil([&] { return container->finishedLoads > 0; }, kBound));
    EXPECT_FALSE(overlay.isViewShowing(VNLViewController::kSplashImageTag));
    EXPECT_FALSE(overlay.isViewShowing(VNLViewController::kSplashSpinnerTag));
    // Hidden views stay in place for the page to show them again.
    ASSERT_TRUE(waitFor("window.ready"));
    // The page can call the SplashScreen plugin's show with null callbacks to bring the image
    // back.
    eval("varnel.exec(null, null, 'SplashScreen', 'show', []); true");
    EXPECT_TRUE(RunLoop::runUntil([&] { return overlay.isViewShowing(VNLViewController::kSplashImageTag); }, kBound));
}

TEST_F(OrientationSplashE2E, PageThatRefusesLandscapeKeepsTheWindowInPortrait)
{
    ASSERT_TRUE(waitFor("window.ready"));
    // A landscape turn asks the page with angle 90, and the page refuses it.
    device().rotateTo(DeviceOrientation::LandscapeLeft);
    ASSERT_TRUE(waitFor("window.asked.indexOf(90) >= 0"));
    // Runs any work still pending after the page answered, so the checks below see the state that
    // follows the refusal.
    RunLoop::runPending();
    EXPECT_EQ(window.statusBarOrientation(), 1);
    EXPECT_EQ(window.size(), std::make_pair(400, 600));

    // The same turn is taken once the page agrees: width and height swap.
    eval("window.allowLandscape = true");
    // The second turn is asked with -90, so the page's list reads "90,-90"; the status bar
    // orientation becomes 4 and the window becomes 600x400.
    device().rotateTo(DeviceOrientation::LandscapeRight);
    ASSERT_TRUE(windowIs(600, 400));
    EXPECT_EQ(window.statusBarOrientation(), 4);
    EXPECT_EQ(eval("String(window.asked)"), "90,-90");
    EXPECT_TRUE(waitFor("window.innerWidth > window.innerHeight"));
}

} // namespace
} // namespace varnel
