#pragma once

#include "bridge/VNLCommandDelegate.hpp"

#include <memory>

namespace varnel {

class VNLCommandQueue;
class VNLPluginContainer;

// The container's command delegate: delivers results and script to the page in order.
class VNLCommandDelegateImpl : public VNLCommandDelegate {
public:
    explicit VNLCommandDelegateImpl(VNLPluginContainer* viewController);

    std::optional<std::string> pathForResource(const std::string& path) override;
    VNLPlugin* getCommandInstance(const std::string& serviceName) override;
    VNLPlugin* registerPlugin(std::unique_ptr<VNLPlugin> plugin, const std::string& className) override;
    bool execute(const VNLInvokedUrlCommand& command) override;
    void sendPluginResult(const VNLPluginResult& result, const std::optional<std::string>& callbackId) override;
    void evalJs(const std::string& script) override;
    void evalJsScheduledOnRunLoop(const std::string& script, bool scheduledOnRunLoop) override;
    void runInBackground(std::function<void()> task) override;

    // The delivery line of a result, as sendPluginResult evaluates it.
    static std::string deliveryLine(const VNLPluginResult& result, const std::optional<std::string>& callbackId);

    void evalJsHelper(const std::string& line);
    void evalJsHelper2(const std::string& line);

private:
    VNLPluginContainer* m_viewController;
    VNLCommandQueue* m_commandQueue;
    // Posted deliveries hold a weak reference, so that none runs after the delegate is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace varnel
