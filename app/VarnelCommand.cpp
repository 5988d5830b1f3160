/*
 * Implements the varnel command line. "create DIR" writes a new bundle from the templates. "run"
 * checks the bundle, starts GTK, registers the built-in plugins and opens the bundle in a window
 * through the application delegate. The delegate gets a web view factory that reads its folders
 * and whitelist hosts from the delegate's own container. With --screenshot, the run waits for the
 * page load and for the bridge to go idle. It then writes a snapshot and terminates the window.
 */
#include "VarnelCommand.hpp"

#include "AppDelegate.hpp"
#include "MainViewController.hpp"
#include "bridge/VNLWhitelist.hpp"
#include "container/VNLAppSchemeRequest.hpp"
#include "platform/AppHome.hpp"
#include "platform/Bundle.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "platform/sim/SimulatedDevice.hpp"
#include "platform/linux/GtkAppWindow.hpp"
#include "platform/linux/WebKitWebView.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "BundleTemplate.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr const char* kUsage = "usage: varnel run BUNDLE [--simulate] [--home DIR] [--open-url URL] [--debug] "
                               "[--screenshot FILE]\n"
                               "                  [--orientation portrait|upside-down|landscape-right|landscape-left] "
                               "[--tablet|--phone]\n       varnel create DIR\n";
// These are upper bounds on how long the screenshot path waits. When one runs out, the run goes on
// instead of failing.
constexpr auto kSettleTimeout = std::chrono::seconds(10);
constexpr auto kLoadTimeout = std::chrono::seconds(30);

bool writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    return static_cast<bool>(out);
}

// Waits until the page has loaded and its bridge has answered what it asked at start, then
// writes the screenshot and ends the run.
void takeScreenshotWhenSettled(AppDelegate& delegate, platform::GtkAppWindow& window, platform::WebKitWebView& view,
                               const std::string& path)
{
    MainViewController* container = delegate.viewController();
    // The first wait ends on a finished load or a terminated window. A timeout only prints a
    // warning.
    if (!platform::RunLoop::runUntil([&] { return container->finishedLoads() > 0 || window.terminated(); }, kLoadTimeout))
        std::fprintf(stderr, "varnel: the page did not finish loading; taking the screenshot anyway\n");
    // The second wait polls the page until varnel.isIdle() reports true. The !! makes the script's
    // result exactly "true" or "false". A timeout here is silent.
    platform::RunLoop::runUntil(
        [&] {
            return window.terminated()
                || view.stringByEvaluatingJavaScript("!!(window.varnel && varnel.isIdle && varnel.isIdle())") == "true";
        },
        kSettleTimeout);
    bool finished = false;
    bool written = false;
    // The snapshot completes asynchronously. Its callback sets the flags that the third wait
    // polls. If that wait times out, written stays false and the error is printed.
    view.snapshot(path, [&](bool ok) {
        written = ok;
        finished = true;
    });
    platform::RunLoop::runUntil([&] { return finished; }, kLoadTimeout);
    if (written)
        std::printf("varnel: screenshot written to %s\n", std::filesystem::absolute(path).c_str());
    else
        std::fprintf(stderr, "varnel: could not write the screenshot to %s\n", path.c_str());
    window.terminate();
}

} // namespace

int VarnelCommand::main(int argc, char** argv)
{
    // argv[0] is skipped. Anything other than exactly "create DIR" or a valid "run" line prints
    // the usage and returns 2.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "create")
        return create(arguments[1]);
    if (!arguments.empty() && arguments[0] == "run") {
        auto options = parseRunOptions({ arguments.begin() + 1, arguments.end() });
        if (options)
            return run(*options);
    }
    std::fputs(kUsage, stderr);
    return 2;
}

std::optional<VarnelCommand::RunOptions> VarnelCommand::parseRunOptions(const std::vector<std::string>& arguments)
{
    RunOptions options;
    // An option that takes a value needs a following argument. Otherwise it falls through to the
    // last branches and is rejected, because it starts with "--". For example, "run app --home" is
    // rejected. The first non-option argument is the bundle, and any second one is rejected.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--simulate")
            options.simulate = true;
        else if (argument == "--debug")
            options.debug = true;
        else if (argument == "--home" && hasValue)
            options.home = arguments[++i];
        else if (argument == "--open-url" && hasValue)
            options.openUrl = arguments[++i];
        else if (argument == "--screenshot" && hasValue)
            options.screenshot = arguments[++i];
        else if (argument == "--orientation" && hasValue) {
            // The names map to the numbers 1 to 4, the same numbers statusBarOrientationToForce
            // works with.
            static const std::pair<const char*, int> names[] = {
                { "portrait", 1 }, { "upside-down", 2 }, { "landscape-right", 3 }, { "landscape-left", 4 }
            };
            const std::string& name = arguments[++i];
            for (const auto& [known, number] : names)
                if (name == known)
                    options.orientation = number;
            if (!options.orientation)
                return std::nullopt;
        } else if (argument == "--tablet" || argument == "--phone")
            options.tablet = argument == "--tablet";
        else if (options.bundle.empty() && argument.rfind("--", 0) != 0)
            options.bundle = argument;
        else
            return std::nullopt;
    }
    if (options.bundle.empty())
        return std::nullopt;
    return options;
}

std::string VarnelCommand::webExtensionDirectory()
{
    std::error_code error;
    // The command prefers a webext directory beside the running executable, found through
    // /proc/self/exe. Any error, or no such directory, falls back to the build-time
    // VARNEL_WEBEXT_DIR.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = executable.parent_path() / "webext";
        if (std::filesystem::is_directory(beside, error))
            return beside.string();
    }
    return VARNEL_WEBEXT_DIR;
}

int VarnelCommand::run(const RunOptions& options)
{
    if (!std::filesystem::is_regular_file(std::filesystem::path(options.bundle) / "Info.plist")) {
        std::fprintf(stderr, "varnel: %s is not an application bundle (no Info.plist)\n", options.bundle.c_str());
        return 1;
    }
    // gtk_init_check fails rather than aborting when there is no display, so the run can return 1
    // with a hint.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "varnel: no display; run it under xvfb-run -a\n");
        return 1;
    }
    registerBuiltinPlugins();
    platform::Platform platform({ std::filesystem::absolute(options.bundle).string(), options.home, options.simulate });
    // Orientation and idiom are applied only when the platform has a simulated device. Otherwise
    // they are ignored.
    if (auto* device = platform.simulatedDevice()) {
        if (options.orientation)
            device->setOrientation(static_cast<platform::DeviceOrientation>(*options.orientation));
        if (options.tablet)
            device->setIdiom(*options.tablet ? platform::DeviceIdiom::Pad : platform::DeviceIdiom::Phone);
    }
    const Json& info = platform.bundle().infoDictionary();
    auto name = info.find("CFBundleDisplayName");
    // The window title is CFBundleDisplayName when that key is a string, and "Varnel" otherwise.
    // The window starts at 420 by 760.
    platform::GtkAppWindow window(name != info.end() && name->is_string() ? name->get<std::string>() : "Varnel", 420, 760);

    // The factory fills this pointer, so the screenshot code can reach the concrete WebKit view.
    // If no view is made, it stays null and no screenshot is taken.
    platform::WebKitWebView* pageView = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    // The factory dereferences delegate, which is captured by reference. It can therefore only be
    // called after the delegate is assigned, which happens during applicationDidFinishLaunching.
    auto makeWebView = [&]() -> std::unique_ptr<platform::WebView> {
        platform::WebKitWebView::Options webOptions;
        webOptions.webFolderPath = platform.bundle().bundlePath() + "/" + delegate->viewController()->wwwFolderName();
        webOptions.dataDirectory = delegate->viewController()->websiteDataDirectory();
        webOptions.cacheDirectory = platform.home().caches() + "/WebKit";
        webOptions.extensionDirectory = webExtensionDirectory();
        webOptions.externalHosts = VNLWhitelist::entriesFromSettings(delegate->viewController()->settings());
        webOptions.debug = options.debug;
        auto view = std::make_unique<platform::WebKitWebView>(webOptions);
        view->setAppSchemeHandler(&VNLAppSchemeRequest::answer);
        pageView = view.get();
        return view;
    };
    delegate = std::make_unique<AppDelegate>(window, makeWebView);
    delegate->applicationDidFinishLaunching(options.openUrl);

    if (options.screenshot && pageView)
        takeScreenshotWhenSettled(*delegate, window, *pageView, *options.screenshot);
    window.run();
    delegate.reset();
    return 0;
}

int VarnelCommand::create(const std::string& directory)
{
    namespace fs = std::filesystem;
    const fs::path root(directory);
    std::error_code error;
    // Only a directory that already holds an Info.plist is refused. In any other existing
    // directory, files with the template names are overwritten.
    if (fs::exists(root / "Info.plist", error)) {
        std::fprintf(stderr, "varnel: %s already holds a bundle\n", directory.c_str());
        return 1;
    }
    fs::create_directories(root / "www", error);
    // The identifier comes from the last path component, so "demo" gives "org.example.demo". A
    // path ending in a slash has an empty filename, which gives "org.example.app" and an empty
    // display name.
    const std::string identifier = "org.example." + (root.filename().empty() ? std::string("app") : root.filename().string());
    // A create_directories error skips all writing. The && chain stops at the first failed write,
    // and files written before it stay in place.
    const bool written = !error && writeFile(root / "Info.plist", BundleTemplate::infoPlist(identifier, root.filename().string()))
        && writeFile(root / "Varnel.plist", BundleTemplate::varnelPlist())
        && writeFile(root / "www" / "index.html", BundleTemplate::indexHtml())
        && writeFile(root / "www" / "varnel.js", BundleTemplate::varnelJs());
    if (!written) {
        std::fprintf(stderr, "varnel: could not write the bundle in %s\n", directory.c_str());
        return 1;
    }
    std::printf("varnel: new bundle in %s; start it with: varnel run %s\n", directory.c_str(), directory.c_str());
    return 0;
}

} // namespace varnel
