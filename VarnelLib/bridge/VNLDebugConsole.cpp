/*
 * Writes the page's console messages to the native log with a level taken from an optional options
 * object.
 */
#include "bridge/VNLDebugConsole.hpp"

#include "bridge/VNLInvokedUrlCommand.hpp"
#include "platform/VNLLog.hpp"

namespace varnel {

VNLDebugConsole::VNLDebugConsole()
{
    registerAction("log", &VNLDebugConsole::log);
}

void VNLDebugConsole::log(const VNLInvokedUrlCommand& command)
{
    const std::string message = toTextForm(command.argument(0));
    std::string level = "INFO";
    // A missing or null second argument keeps INFO. Any other non-object value throws
    // VNLArgumentError, which the queue answers as a JSON error.
    if (command.optionalArgument(1)) {
        const Json& options = command.dictionaryArgument(1);
        auto found = options.find("logLevel");
        if (found != options.end() && !found->is_null())
            level = toTextForm(*found);
    }
    VNLLog("[{}] {}", level, message);
}

} // namespace varnel
