/*
 * The container's controller: it owns the web view, the command queue and delegate, the whitelist
 * and every plugin made from Varnel.plist, and it decides each navigation. Construction runs
 * setUp, which loads the settings and builds the whitelist, and then makes the controller the web
 * view's delegate. viewDidLoad picks the start page, repairs the storage locations before
 * createQixView can build a web view, registers the optional plugins and loads the page. Plugins
 * are found by lowercased service name in the Plugins map and made once per class name, and
 * application notifications reach the handlers through observers that the destructor removes.
 */
#include "container/VNLViewController.hpp"

#include "bridge/VNLCommandDelegateImpl.hpp"
#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLDictionaryExtension.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPlugin.hpp"
#include "bridge/VNLURLProtocol.hpp"
#include "bridge/VNLWhitelist.hpp"
#include "container/VNLLocalStorage.hpp"
#include "platform/AppHome.hpp"
#include "platform/ApplicationNotifications.hpp"
#include "platform/BoolValue.hpp"
#include "platform/Bundle.hpp"
#include "platform/Device.hpp"
#include "platform/ExternalOpener.hpp"
#include "platform/Platform.hpp"
#include "platform/PropertyList.hpp"
#include "platform/SystemVersion.hpp"
#include "platform/VNLLog.hpp"
#include "platform/WebView.hpp"

#include <algorithm>
#include <filesystem>
#include <glib.h>
#include <numbers>
#include <random>

namespace varnel {

namespace {

// Documentation anchor, used only in the BackupWebStorage deprecation message.
constexpr const char* kSettingsDocumentation = "README.md#the-configuration-file-varnelplist";

} // namespace

// m_identity is fixed for the controller's life and handed to every finished page as
// varnel.iOSVCAddr.
VNLViewController::VNLViewController(std::unique_ptr<platform::WebView> webView)
    : m_webView(std::move(webView))
    , m_externalOpener(std::make_unique<platform::GioExternalOpener>())
    , m_identity(drawIdentity())
{
    // setUp runs first, so the command queue, delegate and whitelist that the delegate callbacks
    // use already exist when the web view is adopted.
    setUp();
    adoptWebView();
}

void VNLViewController::setUp()
{
    // The body runs only once; a second run would add a second set of notification observers and
    // replace the queue and delegate.
    if (m_initialized.load())
        return;
    m_commandQueue = std::make_unique<VNLCommandQueue>(this);
    m_commandDelegate = std::make_unique<VNLCommandDelegateImpl>(this);
    observeApplicationEvents();

    const Json& info = platform::Platform::current().bundle().infoDictionary();
    auto orientations = info.find("UISupportedInterfaceOrientations");
    // A missing key is passed on as null, which parseInterfaceOrientations turns into portrait
    // only.
    m_supportedOrientations = parseInterfaceOrientations(orientations != info.end() ? *orientations : Json());
    m_wwwFolderName = "www";
    m_startPage = "index.html";

    auto exitsOnSuspend = info.find("UIApplicationExitsOnSuspend");
    // An absent key counts as multitasking; a key that reads true means the app exits on suspend.
    const bool appMultitasks = exitsOnSuspend == info.end() || !platform::boolValueOf(*exitsOnSuspend);
    VNLLog("Multi-tasking -> Device: {}, App: {}", "YES", appMultitasks ? "YES" : "NO");

    // The flag is set before the settings load, so setup counts as done even when Varnel.plist is
    // missing.
    m_initialized.store(true);
    loadSettings();
    // Built even when loadSettings returned early, from whatever m_settings then holds.
    m_whitelist = std::make_unique<VNLWhitelist>(VNLWhitelist::entriesFromSettings(m_settings));
    // Paired with unregisterViewController, the first step of the destructor.
    VNLURLProtocol::registerViewController(this);
}

void VNLViewController::observeApplicationEvents()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // Each observer captures this and a handler with no arguments; the tokens are kept so the
    // destructor can remove them before the controller goes away.
    auto observe = [&](const char* name, void (VNLViewController::*handler)()) {
        m_observers.push_back(center.addObserver(name, [this, handler](const platform::Notification&) { (this->*handler)(); }));
    };
    observe(platform::kDeviceOrientationDidChangeNotification, &VNLViewController::receivedOrientationChange);
    observe(platform::kWillTerminateNotification, &VNLViewController::onAppWillTerminate);
    observe(platform::kWillResignActiveNotification, &VNLViewController::onAppWillResignActive);
    observe(platform::kDidBecomeActiveNotification, &VNLViewController::onAppDidBecomeActive);
    observe(platform::kWillEnterForegroundNotification, &VNLViewController::onAppWillEnterForeground);
    observe(platform::kDidEnterBackgroundNotification, &VNLViewController::onAppDidEnterBackground);
    // Registered separately because didReceiveMemoryWarning returns bool and does not fit the
    // void() handler type.
    m_observers.push_back(center.addObserver(platform::kDidReceiveMemoryWarningNotification,
                                             [this](const platform::Notification&) { didReceiveMemoryWarning(); }));
}

uint64_t VNLViewController::drawIdentity()
{
    std::random_device device;
    // The range starts at 1, so the identity is never zero.
    std::uniform_int_distribution<uint64_t> any(1, UINT64_MAX);
    return any(device);
}

VNLViewController::~VNLViewController()
{
    // Requests and notifications are cut off first, then the web view is detached, then the
    // plugins are disposed; the web view itself is destroyed last.
    VNLURLProtocol::unregisterViewController(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : m_observers)
        center.removeObserver(token);
    m_observers.clear();
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->setAppSchemeHandler(nullptr);
    }
    m_commandQueue->dispose();
    for (auto& [className, plugin] : m_pluginObjects)
        plugin->dispose();
    m_pluginObjects.clear();
    m_webView.reset();
}

void VNLViewController::setWebView(std::unique_ptr<platform::WebView> webView)
{
    // The previous web view is destroyed here; the new one gets this controller as its delegate.
    m_webView = std::move(webView);
    adoptWebView();
}

void VNLViewController::adoptWebView()
{
    // With no web view there is nothing to adopt; createQixView may make one later.
    if (!m_webView)
        return;
    m_webView->setDelegate(this);
}

void VNLViewController::setExternalOpener(std::unique_ptr<platform::ExternalOpener> opener)
{
    m_externalOpener = std::move(opener);
}

VNLCommandQueue* VNLViewController::commandQueue() const
{
    return m_commandQueue.get();
}

VNLCommandDelegate* VNLViewController::commandDelegate() const
{
    return m_commandDelegate.get();
}

// ---- Configuration and plugin registry ----

std::optional<Json> VNLViewController::getBundlePlist(const std::string& name)
{
    // A resource that isn't in the bundle gives nullopt; otherwise the result of reading the
    // property list is passed on as it is.
    auto path = platform::Platform::current().bundle().pathForResource(name, "plist");
    if (!path)
        return std::nullopt;
    return platform::PropertyList::readFile(*path);
}

void VNLViewController::loadSettings()
{
    // Every plugin made so far is dropped before the file is read, even when the file then turns
    // out to be missing.
    m_pluginObjects.clear();
    const std::string fileName = "Varnel";
    auto loaded = getBundlePlist(fileName);
    // On a missing or non-dictionary file, m_settings and m_pluginsMap keep their earlier
    // contents.
    if (!loaded || !loaded->is_object()) {
        VNLLog("WARNING: {}.plist is missing.", fileName);
        return;
    }
    m_settings = *loaded;
    auto plugins = m_settings.find("Plugins");
    if (plugins == m_settings.end() || !plugins->is_object()) {
        VNLLog("WARNING: {} key in {}.plist is missing! Varnel will not work, you need to have this key.", "Plugins",
               fileName);
        return;
    }
    // Lowercased keys let getCommandInstance match service names in any case: "Geolocation" and
    // "geolocation" find the same entry.
    m_pluginsMap = VNLDictionaryExtension::dictionaryWithLowercaseKeys(*plugins);
}

VNLPlugin* VNLViewController::registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className)
{
    if (!plugin)
        return nullptr;
    // The plugin is wired to this controller and the command delegate before it is stored.
    plugin->setViewController(this);
    plugin->setCommandDelegate(m_commandDelegate.get());
    VNLPlugin* registered = plugin.get();
    // A different plugin already held under the class name is disposed before it is replaced.
    auto& slot = m_pluginObjects[className];
    if (slot && slot.get() != registered)
        slot->dispose();
    slot = std::move(plugin);
    return registered;
}

VNLPlugin* VNLViewController::getCommandInstance(const std::string& serviceName)
{
    // g_utf8_strdown lowercases non-ASCII letters too; its result is freed with g_free once the
    // lookup is done.
    gchar* lowered = g_utf8_strdown(serviceName.c_str(), -1);
    auto mapped = m_pluginsMap.find(lowered);
    g_free(lowered);
    // Only a string value names a class; any other value makes the service unknown.
    if (mapped == m_pluginsMap.end() || !mapped->is_string())
        return nullptr;
    const std::string className = mapped->get<std::string>();

    // One instance per class name: two service names that map to the same class share one plugin.
    auto existing = m_pluginObjects.find(className);
    if (existing != m_pluginObjects.end())
        return existing->second.get();

    // An object that isn't a VNLPlugin is logged and destroyed as object goes out of scope.
    auto object = platform::ClassFactory::create(className);
    auto* plugin = dynamic_cast<VNLPlugin*>(object.get());
    if (!plugin) {
        VNLLog("VNLPlugin class {} (pluginName: {}) does not exist.", className, serviceName);
        return nullptr;
    }
    // The factory pointer gives up ownership so that created, holding the VNLPlugin pointer,
    // becomes the only owner.
    object.release();
    std::unique_ptr<VNLPlugin> created(plugin);
    // A dictionary in the settings under the class name, such as "VNLLocalStorage", goes to the
    // plugin as its settings.
    auto classSettings = m_settings.find(className);
    if (classSettings != m_settings.end() && classSettings->is_object())
        created->initWithWebViewSettings(m_webView.get(), *classSettings);
    else
        created->initWithWebView(m_webView.get());
    return registerPlugin(std::move(created), className);
}

bool VNLViewController::settingIsTrue(const std::string& key, bool whenAbsent) const
{
    auto found = m_settings.find(key);
    // An absent key gives whenAbsent; a present one is read through boolValueOf.
    return found == m_settings.end() ? whenAbsent : platform::boolValueOf(*found);
}

// Absent gives "cloud"; a string is used as it is; a boolean or number gives "cloud" when true and
// "none" when false; any other type gives "cloud".
std::string VNLViewController::backupTypeFromSettings(const Json& settings)
{
    auto found = settings.find("BackupWebStorage");
    if (found == settings.end())
        return "cloud";
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_boolean() || found->is_number()) {
        VNLLog("Deprecated: BackupWebStorage boolean property is a string property now (none, local, cloud). A "
               "boolean value of 'true' will be mapped to 'cloud'. Consult the docs: {}",
               kSettingsDocumentation);
        return platform::boolValueOf(*found) ? "cloud" : "none";
    }
    return "cloud";
}

// ---- Orientation support used at launch ----

std::vector<int> VNLViewController::parseInterfaceOrientations(const Json& orientations)
{
    // Names outside this table are skipped and duplicates are kept; for example
    // ["UIInterfaceOrientationLandscapeLeft", 5] gives [4], and an empty or missing list gives
    // [1].
    static const std::pair<const char*, int> names[] = {
        { "UIInterfaceOrientationPortrait", 1 },
        { "UIInterfaceOrientationPortraitUpsideDown", 2 },
        { "UIInterfaceOrientationLandscapeRight", 3 },
        { "UIInterfaceOrientationLandscapeLeft", 4 },
    };
    std::vector<int> result;
    if (orientations.is_array())
        for (const auto& entry : orientations)
            for (const auto& [name, number] : names)
                if (entry.is_string() && entry.get_ref<const std::string&>() == name)
                    result.push_back(number);
    if (result.empty())
        result.push_back(1);
    return result;
}

bool VNLViewController::supportsOrientation(int orientation) const
{
    return std::find(m_supportedOrientations.begin(), m_supportedOrientations.end(), orientation)
        != m_supportedOrientations.end();
}

// 2 gives 180, 3 gives 90, 4 gives -90; 1 and any unknown value give 0.
int VNLViewController::mapIosOrientationToJsOrientation(int orientation)
{
    switch (orientation) {
    case 2:
        return 180;
    case 3:
        return 90;
    case 4:
        return -90;
    default:
        return 0;
    }
}

bool VNLViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // The page is asked first; an empty answer, as when there is no web view, falls back to the
    // orientations from the info dictionary.
    std::string answer;
    if (m_webView)
        answer = m_webView->stringByEvaluatingJavaScript(
            fmt::format("window.shouldRotateToOrientation && window.shouldRotateToOrientation({});",
                        mapIosOrientationToJsOrientation(orientation)));
    if (answer.empty())
        return supportsOrientation(orientation);
    // Any other answer is read as a JSON string through boolValueOf.
    return platform::boolValueOf(Json(answer));
}

int VNLViewController::supportedInterfaceOrientations()
{
    // Bit n is set for orientation n, so portrait alone gives 2 and all four give 30.
    int mask = 0;
    for (int orientation = 1; orientation <= 4; ++orientation)
        if (shouldAutorotateToInterfaceOrientation(orientation))
            mask |= 1 << orientation;
    return mask;
}

// Systems from 5.0 on tell the page of rotations themselves.
void VNLViewController::didRotateFromInterfaceOrientation(int fromOrientation)
{
    // Only systems below 5.0 get this JavaScript.
    if (!platform::SystemVersion::isBelow("5.0"))
        return;
    // The doubled braces come out as literal braces, so for orientation 3 the page's
    // window.orientation returns 90 before orientationchange fires.
    m_commandDelegate->evalJs(fmt::format("window.__defineGetter__('orientation',function(){{ return {}; }});"
                                          "                                   varnel.fireWindowEvent('orientationchange');",
                                          mapIosOrientationToJsOrientation(fromOrientation)));
}

int VNLViewController::deviceOrientation() const
{
    return static_cast<int>(platform::Platform::current().device().orientation());
}

// ---- Splash screen ----

void VNLViewController::receivedOrientationChange()
{
    // The splash screen is built lazily on the first orientation change; m_splashMade stops a
    // second build.
    if (!m_splashMade && m_useSplashScreen)
        showSplashScreen();
}

VNLViewController::SplashPlacement VNLViewController::splashPlacement() const
{
    // The base is the launch image from the info dictionary, else "Default-568h" for a 320 by 568
    // screen, else "Default"; phones keep the bare name and the screen centre.
    const platform::Size screen = m_splashOverlay->screenSize();
    const Json& info = platform::Platform::current().bundle().infoDictionary();
    auto launchImage = info.find("UILaunchImageFile");
    std::string base = "Default";
    if (launchImage != info.end() && launchImage->is_string())
        base = launchImage->get<std::string>();
    else if (screen.width == 320 && screen.height == 568)
        base = "Default-568h";

    SplashPlacement placement;
    placement.imageName = base;
    placement.orientation = deviceOrientation();
    placement.pad = platform::Platform::current().device().idiom() == platform::DeviceIdiom::Pad;
    placement.centreX = screen.width / 2;
    placement.centreY = screen.height / 2;
    if (!placement.pad)
        return placement;

    // On a pad, an unknown device orientation falls back to the status bar's.
    if (placement.orientation < 1 || placement.orientation > 4)
        placement.orientation = m_splashOverlay->statusBarOrientation();
    // On a 768 by 1024 pad with a 20-point bar in orientation 3, this gives "Default-Landscape", a
    // rotation of pi/2 and a centre of (374, 512).
    const double shift = m_splashOverlay->statusBarThickness() / 2;
    switch (placement.orientation) {
    case 2:
        placement.imageName = base + "-Portrait";
        placement.rotation = std::numbers::pi;
        placement.centreY -= shift;
        break;
    case 3:
        placement.imageName = base + "-Landscape";
        placement.rotation = std::numbers::pi / 2;
        placement.centreX -= shift;
        break;
    case 4:
        placement.imageName = base + "-Landscape";
        placement.rotation = -std::numbers::pi / 2;
        placement.centreX += shift;
        break;
    default:
        placement.imageName = base + "-Portrait";
        placement.centreY += shift;
    }
    return placement;
}

// Image names come without their extension unless resolving added one.
std::optional<std::string> VNLViewController::splashImagePath(const std::string& resolvedName) const
{
    const auto& bundle = platform::Platform::current().bundle();
    // Below 4.0, resolveImageResource already added ".png", so the name is looked up with an empty
    // type.
    if (std::filesystem::path(resolvedName).has_extension())
        return bundle.pathForResource(resolvedName, "");
    return bundle.pathForResource(resolvedName, "png");
}

platform::SpinnerStyle VNLViewController::spinnerStyle() const
{
    auto found = m_settings.find("TopActivityIndicator");
    // An absent or non-string setting counts as "gray", and so does any unknown name.
    const std::string name = found != m_settings.end() && found->is_string() ? found->get<std::string>() : "gray";
    if (name == "whiteLarge")
        return platform::SpinnerStyle::WhiteLarge;
    if (name == "white")
        return platform::SpinnerStyle::White;
    return platform::SpinnerStyle::Gray;
}

void VNLViewController::showSplashScreen()
{
    // Without an overlay nothing is built and m_splashMade stays false, so a later orientation
    // change tries again.
    if (!m_splashOverlay)
        return;
    const SplashPlacement placement = splashPlacement();
    auto imagePath = splashImagePath(resolveImageResource(placement.imageName));
    // A missing image is only logged; the image view is still added, with no path.
    if (!imagePath)
        VNLLog("WARNING: Splash-screen image '{}' was not found. Orientation: {}, iPad: {}", placement.imageName,
               placement.orientation, placement.pad ? 1 : 0);

    m_splashOverlay->addImageView(kSplashImageTag, imagePath, { placement.centreX, placement.centreY },
                                  placement.rotation);
    const platform::Size screen = m_splashOverlay->screenSize();
    // The spinner sits at the screen centre whatever shift the image got, and it shows unless
    // ShowSplashScreenSpinner is false.
    m_splashOverlay->addSpinner(kSplashSpinnerTag, spinnerStyle(), { screen.width / 2, screen.height / 2 },
                                settingIsTrue("ShowSplashScreenSpinner", true));
    m_splashOverlay->layoutSubviews();
    m_splashMade = true;
}

void VNLViewController::setSplashScreenHidden(bool hidden)
{
    // Before the splash screen is built, hiding or showing it does nothing.
    if (!m_splashMade || !m_splashOverlay)
        return;
    m_splashOverlay->setViewHidden(kSplashImageTag, hidden);
    m_splashOverlay->setViewHidden(kSplashSpinnerTag, hidden);
}

std::string VNLViewController::resolveImageResource(const std::string& name)
{
    // From 4.0 on the name stays bare; below, "Default-Portrait" becomes
    // "Default-Portrait~ipad.png" on a pad and "Default-Portrait.png" elsewhere.
    if (!platform::SystemVersion::isBelow("4.0"))
        return name;
    const bool pad = platform::Platform::current().device().idiom() == platform::DeviceIdiom::Pad;
    return name + (pad ? "~ipad.png" : ".png");
}

std::optional<std::string> VNLViewController::appURLScheme() const
{
    const Json& info = platform::Platform::current().bundle().infoDictionary();
    auto types = info.find("CFBundleURLTypes");
    // Only the first scheme of the first URL type counts; a missing or mistyped level at any step
    // gives nullopt.
    if (types == info.end() || !types->is_array() || types->empty() || !(*types)[0].is_object())
        return std::nullopt;
    auto schemes = (*types)[0].find("CFBundleURLSchemes");
    if (schemes == (*types)[0].end() || !schemes->is_array() || schemes->empty() || !(*schemes)[0].is_string())
        return std::nullopt;
    return (*schemes)[0].get<std::string>();
}

std::optional<std::string> VNLViewController::applicationDocumentsDirectory()
{
    // Without a current platform this gives nullopt instead of calling current().
    if (!platform::Platform::hasCurrent())
        return std::nullopt;
    return platform::Platform::current().home().documents();
}

void VNLViewController::javascriptAlert(const std::string& text)
{
    // The text goes between single quotes without escaping.
    m_commandDelegate->evalJs("alert('" + text + "');");
}

// ---- View life cycle ----

void VNLViewController::viewDidLoad()
{
    std::optional<std::string> errorText;
    std::string startUrl;
    // A missing start page sets m_loadFromString, which lets the next navigation that
    // decideOtherScheme handles go through once.
    if (m_commandDelegate->pathForResource(m_startPage)) {
        startUrl = platform::appUrlForPath(m_startPage);
    } else {
        errorText = fmt::format("ERROR: Start Page at '{}/{}' was not found.", m_wwwFolderName, m_startPage);
        VNLLog("{}", *errorText);
        m_loadFromString = true;
    }

    // Storage locations are fixed before createQixView makes the web view, and the backup plugin
    // is registered after it, so the plugin gets that web view.
    m_backupType = backupTypeFromSettings(m_settings);
    fixupDatabaseLocations(m_backupType);
    createQixView();
    startLocationIfEnabled();
    startWebStorageBackup(m_backupType);
    applySwitches();

    if (!m_webView)
        return;
    if (errorText) {
        m_webView->loadHTMLString("<html><body> " + *errorText + " </body></html>", std::nullopt);
        return;
    }
    platform::UrlRequest request;
    request.url = startUrl;
    // The 20-second limit goes both on the request and to loadRequest.
    request.timeoutInterval = 20;
    m_webView->loadRequest(request, std::chrono::seconds(20));
}

// Runs before the web view is made, which takes its storage location from here.
void VNLViewController::fixupDatabaseLocations(const std::string& backupType)
{
    // Compared numerically, so "10.2" passes; below 5.1 the fix-up is skipped but the directory is
    // still read and recorded.
    const std::string version = platform::Platform::current().device().systemVersion();
    if (VNLLocalStorage::versionIsAtLeast(version, "5.1"))
        VNLLocalStorage::fixupDatabaseLocationsWithBackupType(backupType, version);
    m_websiteDataDirectory = VNLLocalStorage::websiteDataDirectory();
    VNLLocalStorage::recordWebsiteDataDirectory(m_websiteDataDirectory);
}

void VNLViewController::startWebStorageBackup(const std::string& backupType)
{
    const std::string version = platform::Platform::current().device().systemVersion();
    if (!VNLLocalStorage::versionIsAtLeast(version, "5.1"))
        return;
    // "local" registers on every system from 5.1; "cloud" only below 6.0, so 5.1 registers and 6.0
    // does not; "none" never does.
    if (backupType == "local" || (backupType == "cloud" && !VNLLocalStorage::versionIsAtLeast(version, "6.0")))
        registerPlugin(VNLLocalStorage::create(m_webView.get(), backupType), "VNLLocalStorage");
}

void VNLViewController::createQixView()
{
    // An existing web view is kept; a new one is built only when a factory is set.
    if (m_webView || !m_webViewFactory)
        return;
    m_webView = m_webViewFactory();
    adoptWebView();
}

void VNLViewController::startLocationIfEnabled()
{
    // Location starts only when EnableLocation is set; getLocation is called with no arguments and
    // no callback id.
    if (!settingIsTrue("EnableLocation", false))
        return;
    VNLPlugin* location = getCommandInstance("Geolocation");
    if (location && location->respondsToAction("getLocation"))
        location->callAction("getLocation", VNLInvokedUrlCommand(Json::array(), std::nullopt, "Geolocation", "getLocation"));
}

void VNLViewController::applySwitches()
{
    if (!m_webView)
        return;
    platform::WebViewSwitches switches;
    // Each switch takes its setting and, when the setting is absent, the default given beside it.
    switches.scalesPageToFit = settingIsTrue("EnableViewportScale", false);
    switches.allowsInlineMediaPlayback = settingIsTrue("AllowInlineMediaPlayback", false);
    switches.mediaPlaybackRequiresUserAction = settingIsTrue("MediaPlaybackRequiresUserAction", true);
    switches.bounces = settingIsTrue("UIWebViewBounce", true);
    switches.keyboardDisplayRequiresUserAction = settingIsTrue("KeyboardDisplayRequiresUserAction", true);
    switches.suppressesIncrementalRendering = settingIsTrue("SuppressesIncrementalRendering", false);
    m_webView->setSwitches(switches);
}

bool VNLViewController::didReceiveMemoryWarning()
{
    // Every plugin is checked and each pending one logged; one pending operation is enough to
    // return false.
    bool pending = false;
    for (const auto& [className, plugin] : m_pluginObjects) {
        if (plugin->hasPendingOperation()) {
            VNLLog("Plugin '{}' has a pending operation, memory purge is delayed for didReceiveMemoryWarning.", className);
            pending = true;
        }
    }
    // The desktop window keeps its view on screen, so passing the warning on purges nothing.
    return !pending;
}

void VNLViewController::viewDidUnload()
{
    if (!m_webView)
        return;
    // Detached as in the destructor; plugins stay registered, but each is told the web view is
    // gone before it is destroyed.
    m_webView->setDelegate(nullptr);
    m_webView->setAppSchemeHandler(nullptr);
    for (auto& [className, plugin] : m_pluginObjects)
        plugin->setWebView(nullptr);
    m_webView.reset();
}

// ---- Navigation policy and page load events ----

bool VNLViewController::shouldStartLoadWithRequest(const platform::UrlRequest& request,
                                                   platform::NavigationType navigationType)
{
    const std::string& url = request.url;
    const std::string scheme = VNLWhitelist::lowercaseSchemeOf(url);
    // A qix URL only signals that the page has queued commands; the navigation itself is
    // cancelled.
    if (scheme == "qix") {
        m_commandQueue->fetchCommandsFromJs();
        return false;
    }
    if (scheme == "file" || scheme == platform::kAppScheme)
        return true;
    // A whitelisted scheme whose URL isn't allowed is blocked outright.
    if (m_whitelist->schemeIsAllowed(scheme)) {
        if (!m_whitelist->URLIsAllowed(url))
            return false;
        if (settingIsTrue("OpenAllWhitelistURLsInWebView", false)) {
            VNLLog("OpenAllWhitelistURLsInWebView set: opening in webview");
            return true;
        }
        auto shown = m_webView ? m_webView->request() : std::nullopt;
        // A navigation of type Other while a page is already shown goes to the external opener;
        // the first load, with nothing shown yet, stays in the web view.
        if (navigationType == platform::NavigationType::Other && shown && !shown->url.empty()) {
            m_externalOpener->openURL(url);
            return false;
        }
        return true;
    }
    return decideOtherScheme(url, scheme);
}

bool VNLViewController::decideOtherScheme(const std::string& url, const std::string& scheme)
{
    // The one-time pass after the error page: the flag is cleared as soon as it is used.
    if (m_loadFromString) {
        m_loadFromString = false;
        return true;
    }
    // tel and data load in the web view and about is blocked; anything else goes to the external
    // opener if it can open it, or else out as a notification for plugins, and never loads here.
    if (scheme == "tel" || scheme == "data")
        return true;
    if (scheme == "about")
        return false;
    VNLLog("AppDelegate::shouldStartLoadWithRequest: Received Unhandled URL {}", url);
    if (m_externalOpener->canOpenURL(url))
        m_externalOpener->openURL(url);
    else
        platform::NotificationCenter::defaultCenter().post(VNLPluginHandleOpenURLNotification, url);
    return false;
}

void VNLViewController::webViewDidStartLoad()
{
    // Newer backups of the page's storage are back in place before the page can read it.
    auto backup = m_pluginObjects.find("VNLLocalStorage");
    // The backup plugin exists only when startWebStorageBackup registered it.
    if (backup != m_pluginObjects.end())
        if (auto* storage = dynamic_cast<VNLLocalStorage*>(backup->second.get()))
            storage->webViewDidStartLoad();
    // The queue's request id is reset and plugins are told of the new page only after storage is
    // restored.
    m_commandQueue->resetRequestId();
    platform::NotificationCenter::defaultCenter().post(VNLPluginResetNotification);
}

void VNLViewController::webViewDidFinishLoad()
{
    // Unless AutoHideSplashScreen is false, the splash screen hides once a page has loaded.
    if (settingIsTrue("AutoHideSplashScreen", true))
        setSplashScreenHidden(true);
    // Passes the current device orientation; only systems below 5.0 get any JavaScript from it.
    didRotateFromInterfaceOrientation(deviceOrientation());
    // If the channel module throws, window._nativeReady is set instead, so the page can still see
    // that the container is ready.
    m_commandDelegate->evalJs(fmt::format("varnel.iOSVCAddr='{}';try{{varnel.require('varnel/channel').onNativeReady."
                                          "fire();}}catch(e){{window._nativeReady = true;}}",
                                          m_identity));
}

void VNLViewController::didFailLoadWithError(const std::string& errorDescription)
{
    VNLLog("Failed to load webpage with error: {}", errorDescription);
}

// ---- Application events ----

void VNLViewController::onAppWillResignActive()
{
    // Resign and pause are scheduled on the run loop, while resume and active are evaluated at
    // once.
    m_commandDelegate->evalJsScheduledOnRunLoop("varnel.fireDocumentEvent('resign');", false);
}

void VNLViewController::onAppDidEnterBackground()
{
    m_commandDelegate->evalJsScheduledOnRunLoop("varnel.fireDocumentEvent('pause', null, true);", false);
}

void VNLViewController::onAppWillEnterForeground()
{
    m_commandDelegate->evalJs("varnel.fireDocumentEvent('resume');");
}

void VNLViewController::onAppDidBecomeActive()
{
    m_commandDelegate->evalJs("varnel.fireDocumentEvent('active');");
}

// Removes each top-level item with everything under it, so that a failure is reported once for
// the item that could not go and the rest are still removed.
void VNLViewController::onAppWillTerminate()
{
    namespace fs = std::filesystem;
    // Every item is listed before any is removed, so removals don't disturb the iteration; an
    // error while listing stops the listing, and the items already listed are still removed.
    const fs::path temporary = platform::Platform::current().home().tmp();
    std::error_code error;
    std::vector<fs::path> items;
    for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error))
        items.push_back(it->path());
    for (const auto& item : items) {
        std::error_code removeError;
        fs::remove_all(item, removeError);
        if (removeError)
            VNLLog("Failed to delete: {} (error: {})", item.string(), removeError.message());
    }
}

} // namespace varnel
