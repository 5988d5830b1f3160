/*
 * Registers one action, logLevel, which writes argument 1 in text form to the native log, prefixed
 * with the level string from argument 0 unless that level is exactly "LOG".
 */
#include "bridge/VNLLogger.hpp"

#include "bridge/VNLInvokedUrlCommand.hpp"
#include "platform/VNLLog.hpp"

namespace varnel {

VNLLogger::VNLLogger()
{
    registerAction("logLevel", &VNLLogger::logLevel);
}

void VNLLogger::logLevel(const VNLInvokedUrlCommand& command)
{
    const std::string level = command.stringArgument(0);
    const std::string message = toTextForm(command.argument(1));
    if (level == "LOG")
        VNLLog("{}", message);
    else
        VNLLog("{}: {}", level, message);
}

} // namespace varnel
