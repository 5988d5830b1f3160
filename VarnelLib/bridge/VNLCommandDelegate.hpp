#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnel {

class VNLInvokedUrlCommand;
class VNLPlugin;
class VNLPluginResult;

// What a plugin sees of its container's bridge: the one door back to the page.
class VNLCommandDelegate {
public:
    virtual ~VNLCommandDelegate() = default;

    virtual std::optional<std::string> pathForResource(const std::string& path) = 0;
    virtual VNLPlugin* getCommandInstance(const std::string& serviceName) = 0;
    virtual VNLPlugin* registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className) = 0;
    virtual bool execute(const VNLInvokedUrlCommand& command) = 0;
    // Any thread.
    virtual void sendPluginResult(const VNLPluginResult& result, const std::optional<std::string>& callbackId) = 0;
    // Any thread.
    virtual void evalJs(const std::string& script) = 0;
    // Without scheduling the line is evaluated at once; main thread only.
    virtual void evalJsScheduledOnRunLoop(const std::string& script, bool scheduledOnRunLoop) = 0;
    virtual void runInBackground(std::function<void()> task) = 0;
};

} // namespace varnel
