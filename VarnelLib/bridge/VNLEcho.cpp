/*
 * Answers a command with its first argument, either directly or after a zero-delay hop through the
 * main run loop.
 */
#include "bridge/VNLEcho.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"

namespace varnel {

VNLEcho::VNLEcho()
{
    registerAction("echo", &VNLEcho::echo);
    registerAction("echoAsync", &VNLEcho::echoAsync);
}

void VNLEcho::echo(const VNLInvokedUrlCommand& command)
{
    // A missing first argument throws VNLArgumentError here, so the queue answers with a JSON
    // error before any result is sent.
    VNLPluginResult result(VNLStatusOK, command.argument(0));
    if (commandDelegate())
        commandDelegate()->sendPluginResult(result, command.callbackId());
}

void VNLEcho::echoAsync(const VNLInvokedUrlCommand& command)
{
    VNLPluginResult result(VNLStatusOK, command.argument(0));
    // The result and callback id are copied into the closure because the command itself does not
    // outlive this call.
    runOnMainLater(std::chrono::milliseconds(0), [this, result, callbackId = command.callbackId()] {
        echoAsyncHelper(result, callbackId);
    });
}

void VNLEcho::echoAsyncHelper(const VNLPluginResult& result, const std::optional<std::string>& callbackId)
{
    if (commandDelegate())
        commandDelegate()->sendPluginResult(result, callbackId);
}

} // namespace varnel
