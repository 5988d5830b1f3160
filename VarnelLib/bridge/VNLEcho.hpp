#pragma once

#include "bridge/VNLPlugin.hpp"
#include "bridge/VNLPluginResult.hpp"

namespace varnel {

// Answers a command with its own first argument, at once or on a later run loop turn.
class VNLEcho : public VNLPlugin {
public:
    VNLEcho();
    void echo(const VNLInvokedUrlCommand& command);
    void echoAsync(const VNLInvokedUrlCommand& command);
    void echoAsyncHelper(const VNLPluginResult& result, const std::optional<std::string>& callbackId);
};

} // namespace varnel
