#pragma once

#include "bridge/VNLPluginContainer.hpp"
#include "platform/InterfaceRotationDelegate.hpp"
#include "platform/Json.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SplashOverlay.hpp"
#include "platform/WebView.hpp"
#include "platform/WebViewDelegate.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

namespace platform {
class ExternalOpener;
}
class VNLCommandDelegateImpl;
class VNLCommandQueue;
class VNLWhitelist;

// The web container: owns the web view, the command queue and delegate, and every plugin;
// decides what the web view may load and tells the page of application events.
class VNLViewController : public VNLPluginContainer,
                          public platform::WebViewDelegate,
                          public platform::InterfaceRotationDelegate {
public:
    static constexpr int kSplashImageTag = 1;
    static constexpr int kSplashSpinnerTag = 2;

    using WebViewFactory = std::function<std::unique_ptr<platform::WebView>()>;

    explicit VNLViewController(std::unique_ptr<platform::WebView> webView = nullptr);
    ~VNLViewController() override;
    VNLViewController(const VNLViewController&) = delete;
    VNLViewController& operator=(const VNLViewController&) = delete;

    // The bundle's property list name.plist, or nothing when missing or unreadable.
    static std::optional<Json> getBundlePlist(const std::string& name);

    void loadSettings();
    VNLPlugin* registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className) override;
    VNLPlugin* getCommandInstance(const std::string& serviceName) override;

    // View life cycle.
    virtual void viewDidLoad();
    void createQixView();
    void setWebViewFactory(WebViewFactory factory) { m_webViewFactory = std::move(factory); }
    // Answers whether the warning was passed on to purge the view (never while a plugin works).
    virtual bool didReceiveMemoryWarning();
    virtual void viewDidUnload();

    // Web view delegate.
    bool shouldStartLoadWithRequest(const platform::UrlRequest& request, platform::NavigationType navigationType) override;
    void webViewDidStartLoad() override;
    void webViewDidFinishLoad() override;
    void didFailLoadWithError(const std::string& errorDescription) override;

    // Application events.
    void onAppWillTerminate();
    void onAppWillResignActive();
    void onAppWillEnterForeground();
    void onAppDidBecomeActive();
    void onAppDidEnterBackground();

    // The backup type of the page's web storage from the configuration ("cloud" by default).
    static std::string backupTypeFromSettings(const Json& settings);
    // Orientations: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    static std::vector<int> parseInterfaceOrientations(const Json& orientations);
    bool supportsOrientation(int orientation) const;
    static int mapIosOrientationToJsOrientation(int orientation);
    // Asks the page (its window.shouldRotateToOrientation) and falls back to the supported list.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    bool shouldAutorotate() const { return true; }
    // The mask of the orientations the page takes: bit value 2 for 1, 4 for 2, 8 for 3, 16 for 4.
    int supportedInterfaceOrientations();
    void didRotateFromInterfaceOrientation(int fromOrientation) override;

    // Splash screen: the launch image and spinner over the web view until the page has loaded.
    void receivedOrientationChange();
    void showSplashScreen();
    // Hides or shows again the splash screen once it has been made; before that, nothing.
    void setSplashScreenHidden(bool hidden);
    bool hasSplashScreen() const { return m_splashMade; }
    static std::string resolveImageResource(const std::string& name);
    // The surface the splash screen is drawn on; not owned. Without one no splash screen is made.
    void setSplashOverlay(platform::SplashOverlay* overlay) { m_splashOverlay = overlay; }
    std::optional<std::string> appURLScheme() const;
    static std::optional<std::string> applicationDocumentsDirectory();
    void javascriptAlert(const std::string& text);

    platform::WebView* webView() const override { return m_webView.get(); }
    uint64_t identity() const override { return m_identity; }
    const VNLWhitelist* whitelist() const override { return m_whitelist.get(); }
    void setWebView(std::unique_ptr<platform::WebView> webView);
    const std::string& wwwFolderName() const override { return m_wwwFolderName; }
    void setWwwFolderName(std::string name) { m_wwwFolderName = std::move(name); }
    const std::string& startPage() const { return m_startPage; }
    void setStartPage(std::string page) { m_startPage = std::move(page); }
    const std::optional<std::string>& invokeString() const { return m_invokeString; }
    void setInvokeString(std::optional<std::string> url) { m_invokeString = std::move(url); }
    bool useSplashScreen() const { return m_useSplashScreen; }
    void setUseSplashScreen(bool use) { m_useSplashScreen = use; }
    const std::vector<int>& supportedOrientations() const { return m_supportedOrientations; }
    bool loadFromString() const { return m_loadFromString; }
    bool initialized() const { return m_initialized.load(); }
    const std::string& backupType() const { return m_backupType; }
    // Where the web view keeps the page's storage, chosen in viewDidLoad before the web view is made.
    const std::string& websiteDataDirectory() const { return m_websiteDataDirectory; }
    void setExternalOpener(std::unique_ptr<platform::ExternalOpener> opener);
    VNLCommandQueue* commandQueue() const override;
    VNLCommandDelegate* commandDelegate() const override;

    const Json& settings() const { return m_settings; }
    const Json& pluginsMap() const { return m_pluginsMap; }
    const std::map<std::string, std::unique_ptr<VNLPlugin>>& pluginObjects() const { return m_pluginObjects; }

protected:
    virtual int deviceOrientation() const;
    virtual void fixupDatabaseLocations(const std::string& backupType);
    virtual void startWebStorageBackup(const std::string& backupType);

private:
    void setUp();
    void observeApplicationEvents();
    void adoptWebView();
    void applySwitches();
    void startLocationIfEnabled();
    bool settingIsTrue(const std::string& key, bool whenAbsent) const;
    bool decideOtherScheme(const std::string& url, const std::string& scheme);
    static uint64_t drawIdentity();
    struct SplashPlacement {
        std::string imageName;
        int orientation = 0;
        bool pad = false;
        double rotation = 0;
        double centreX = 0;
        double centreY = 0;
    };
    SplashPlacement splashPlacement() const;
    std::optional<std::string> splashImagePath(const std::string& resolvedName) const;
    platform::SpinnerStyle spinnerStyle() const;

    std::unique_ptr<platform::WebView> m_webView;
    WebViewFactory m_webViewFactory;
    Json m_settings = Json::object();
    Json m_pluginsMap = Json::object();
    std::map<std::string, std::unique_ptr<VNLPlugin>> m_pluginObjects;
    std::string m_wwwFolderName = "www";
    std::string m_startPage = "index.html";
    std::optional<std::string> m_invokeString;
    bool m_loadFromString = false;
    bool m_useSplashScreen = false;
    bool m_splashMade = false;
    platform::SplashOverlay* m_splashOverlay = nullptr;
    std::vector<int> m_supportedOrientations;
    std::string m_backupType = "cloud";
    std::string m_websiteDataDirectory;
    std::unique_ptr<VNLCommandQueue> m_commandQueue;
    std::unique_ptr<VNLCommandDelegateImpl> m_commandDelegate;
    std::unique_ptr<VNLWhitelist> m_whitelist;
    std::unique_ptr<platform::ExternalOpener> m_externalOpener;
    std::vector<platform::NotificationCenter::Token> m_observers;
    std::atomic<bool> m_initialized { false };
    uint64_t m_identity;
};

} // namespace varnel
