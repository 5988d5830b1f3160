#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace varnel {

namespace platform {
class WebView;
}
class VNLCommandDelegate;
class VNLCommandQueue;
class VNLPlugin;
class VNLWhitelist;

// What the bridge needs of the web container: its web view, its web folder and its plugin
// registry. The container implements it.
class VNLPluginContainer {
public:
    virtual ~VNLPluginContainer() = default;

    virtual platform::WebView* webView() const = 0;
    // The random number the page echoes in its exec requests.
    virtual uint64_t identity() const = 0;
    virtual const VNLWhitelist* whitelist() const = 0;
    virtual const std::string& wwwFolderName() const = 0;
    virtual VNLCommandQueue* commandQueue() const = 0;
    virtual VNLCommandDelegate* commandDelegate() const = 0;
    virtual VNLPlugin* getCommandInstance(const std::string& serviceName) = 0;
    virtual VNLPlugin* registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className) = 0;
};

} // namespace varnel
