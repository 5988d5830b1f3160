#pragma once

#include "bridge/VNLPluginContainer.hpp"
#include "platform/Json.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class VNLCommandDelegateImpl;
class VNLCommandQueue;
class VNLWhitelist;

// The web container: owns the web view, the command queue and delegate, and every plugin.
class VNLViewController : public VNLPluginContainer {
public:
    explicit VNLViewController(std::unique_ptr<platform::WebView> webView = nullptr);
    ~VNLViewController() override;
    VNLViewController(const VNLViewController&) = delete;
    VNLViewController& operator=(const VNLViewController&) = delete;

    // The bundle's property list name.plist, or nothing when missing or unreadable.
    static std::optional<Json> getBundlePlist(const std::string& name);

    void loadSettings();
    VNLPlugin* registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className) override;
    VNLPlugin* getCommandInstance(const std::string& serviceName) override;

    platform::WebView* webView() const override { return m_webView.get(); }
    uint64_t identity() const override { return m_identity; }
    const VNLWhitelist* whitelist() const override { return m_whitelist.get(); }
    void setWebView(std::unique_ptr<platform::WebView> webView);
    const std::string& wwwFolderName() const override { return m_wwwFolderName; }
    void setWwwFolderName(std::string name) { m_wwwFolderName = std::move(name); }
    const std::string& startPage() const { return m_startPage; }
    void setStartPage(std::string page) { m_startPage = std::move(page); }
    VNLCommandQueue* commandQueue() const override;
    VNLCommandDelegate* commandDelegate() const override;

    const Json& settings() const { return m_settings; }
    const Json& pluginsMap() const { return m_pluginsMap; }
    const std::map<std::string, std::unique_ptr<VNLPlugin>>& pluginObjects() const { return m_pluginObjects; }

private:
    static uint64_t drawIdentity();
    std::optional<std::vector<std::string>> externalHosts() const;

    std::unique_ptr<platform::WebView> m_webView;
    Json m_settings = Json::object();
    Json m_pluginsMap = Json::object();
    std::map<std::string, std::unique_ptr<VNLPlugin>> m_pluginObjects;
    std::string m_wwwFolderName = "www";
    std::string m_startPage = "index.html";
    std::unique_ptr<VNLCommandQueue> m_commandQueue;
    std::unique_ptr<VNLCommandDelegateImpl> m_commandDelegate;
    std::unique_ptr<VNLWhitelist> m_whitelist;
    uint64_t m_identity;
};

} // namespace varnel
