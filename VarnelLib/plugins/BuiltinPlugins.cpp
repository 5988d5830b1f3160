/*
 * Registers each plugin class of the framework with the class factory, nine in all, each under a
 * string equal to its class name. The string passed to registerClass is the key the factory knows
 * the class by. A plugin renamed here can then only be reached by the new string.
 */
#include "plugins/BuiltinPlugins.hpp"

#include "bridge/VNLDebugConsole.hpp"
#include "bridge/VNLEcho.hpp"
#include "bridge/VNLLogger.hpp"
#include "container/VNLLocalStorage.hpp"
#include "container/VNLSplashScreen.hpp"
#include "platform/ClassFactory.hpp"
#include "plugins/locale/VNLGlobalization.hpp"
#include "plugins/files/VNLFile.hpp"
#include "plugins/device/VNLDevice.hpp"
#include "plugins/device/VNLNotification.hpp"

namespace varnel {

void registerBuiltinPlugins()
{
    using platform::ClassFactory;
    ClassFactory::registerClass<VNLLogger>("VNLLogger");
    ClassFactory::registerClass<VNLDebugConsole>("VNLDebugConsole");
    ClassFactory::registerClass<VNLEcho>("VNLEcho");
    ClassFactory::registerClass<VNLGlobalization>("VNLGlobalization");
    ClassFactory::registerClass<VNLFile>("VNLFile");
    ClassFactory::registerClass<VNLLocalStorage>("VNLLocalStorage");
    ClassFactory::registerClass<VNLSplashScreen>("VNLSplashScreen");
    ClassFactory::registerClass<VNLDevice>("VNLDevice");
    ClassFactory::registerClass<VNLNotification>("VNLNotification");
}

} // namespace varnel
