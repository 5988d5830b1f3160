#include "container/VNLViewController.hpp"

#include "bridge/VNLCommandDelegateImpl.hpp"
#include "bridge/VNLCommandQueue.hpp"
#include "bridge/VNLDictionaryExtension.hpp"
#include "bridge/VNLPlugin.hpp"
#include "bridge/VNLURLProtocol.hpp"
#include "bridge/VNLWhitelist.hpp"
#include "platform/Bundle.hpp"
#include "platform/Platform.hpp"
#include "platform/PropertyList.hpp"
#include "platform/VNLLog.hpp"
#include "platform/WebView.hpp"

#include <glib.h>
#include <random>

namespace varnel {

VNLViewController::VNLViewController(std::unique_ptr<platform::WebView> webView)
    : m_webView(std::move(webView))
    , m_identity(drawIdentity())
{
    m_commandQueue = std::make_unique<VNLCommandQueue>(this);
    m_commandDelegate = std::make_unique<VNLCommandDelegateImpl>(this);
    loadSettings();
    m_whitelist = std::make_unique<VNLWhitelist>(externalHosts());
    VNLURLProtocol::registerViewController(this);
}

uint64_t VNLViewController::drawIdentity()
{
    std::random_device device;
    std::uniform_int_distribution<uint64_t> any(1, UINT64_MAX);
    return any(device);
}

std::optional<std::vector<std::string>> VNLViewController::externalHosts() const
{
    auto hosts = m_settings.find("ExternalHosts");
    if (hosts == m_settings.end() || !hosts->is_array())
        return std::nullopt;
    std::vector<std::string> entries;
    for (const auto& host : *hosts)
        if (host.is_string())
            entries.push_back(host.get<std::string>());
    return entries;
}

VNLViewController::~VNLViewController()
{
    VNLURLProtocol::unregisterViewController(this);
    m_commandQueue->dispose();
    for (auto& [className, plugin] : m_pluginObjects)
        plugin->dispose();
    m_pluginObjects.clear();
}

void VNLViewController::setWebView(std::unique_ptr<platform::WebView> webView)
{
    m_webView = std::move(webView);
}

VNLCommandQueue* VNLViewController::commandQueue() const
{
    return m_commandQueue.get();
}

VNLCommandDelegate* VNLViewController::commandDelegate() const
{
    return m_commandDelegate.get();
}

std::optional<Json> VNLViewController::getBundlePlist(const std::string& name)
{
    auto path = platform::Platform::current().bundle().pathForResource(name, "plist");
    if (!path)
        return std::nullopt;
    return platform::PropertyList::readFile(*path);
}

void VNLViewController::loadSettings()
{
    m_pluginObjects.clear();
    const std::string fileName = "Varnel";
    auto loaded = getBundlePlist(fileName);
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
    m_pluginsMap = VNLDictionaryExtension::dictionaryWithLowercaseKeys(*plugins);
}

VNLPlugin* VNLViewController::registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className)
{
    if (!plugin)
        return nullptr;
    plugin->setViewController(this);
    plugin->setCommandDelegate(m_commandDelegate.get());
    VNLPlugin* registered = plugin.get();
    auto& slot = m_pluginObjects[className];
    if (slot && slot.get() != registered)
        slot->dispose();
    slot = std::move(plugin);
    return registered;
}

VNLPlugin* VNLViewController::getCommandInstance(const std::string& serviceName)
{
    gchar* lowered = g_utf8_strdown(serviceName.c_str(), -1);
    auto mapped = m_pluginsMap.find(lowered);
    g_free(lowered);
    if (mapped == m_pluginsMap.end() || !mapped->is_string())
        return nullptr;
    const std::string className = mapped->get<std::string>();

    auto existing = m_pluginObjects.find(className);
    if (existing != m_pluginObjects.end())
        return existing->second.get();

    auto object = platform::ClassFactory::create(className);
    auto* plugin = dynamic_cast<VNLPlugin*>(object.get());
    if (!plugin) {
        VNLLog("VNLPlugin class {} (pluginName: {}) does not exist.", className, serviceName);
        return nullptr;
    }
    object.release();
    std::unique_ptr<VNLPlugin> created(plugin);
    auto classSettings = m_settings.find(className);
    if (classSettings != m_settings.end() && classSettings->is_object())
        created->initWithWebViewSettings(m_webView.get(), *classSettings);
    else
        created->initWithWebView(m_webView.get());
    return registerPlugin(std::move(created), className);
}

} // namespace varnel
