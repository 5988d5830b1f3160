/*
 * Answers getDeviceInfo with the device's model, system version, name, the framework version and
 * an identifier for this installation. Before the answer is sent, it runs a script that sets
 * window.Settings from the bundle's Settings plist. The identifier is read from user defaults and
 * is only made when none is stored there, so once written it is the same on every later call.
 */
#include "plugins/device/VNLDevice.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "container/VNLViewController.hpp"
#include "platform/Device.hpp"
#include "platform/Platform.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VNLLog.hpp"

#include <fmt/format.h>
#include <glib.h>

namespace varnel {

namespace {
constexpr int kMajorVersion = 2;
constexpr int kMinorVersion = 2;
constexpr int kPatchVersion = 0;
}

VNLDevice::VNLDevice()
{
    registerAction("getDeviceInfo", &VNLDevice::getDeviceInfo);
}

void VNLDevice::getDeviceInfo(const VNLInvokedUrlCommand& command)
{
    auto result = VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusOK, deviceProperties());
    // The page's success callback must already find window.Settings set.
    publishSettings();
    if (commandDelegate())
        commandDelegate()->sendPluginResult(result, command.callbackId());
}

void VNLDevice::publishSettings()
{
    auto settings = VNLViewController::getBundlePlist("Settings");
    if (!settings || !commandDelegate())
        return;
    // The dump is compact and keeps non-ASCII text as it is; the replace handler turns invalid
    // UTF-8 in the plist into replacement characters instead of throwing.
    const std::string json = settings->dump(-1, ' ', false, Json::error_handler_t::replace);
    commandDelegate()->evalJs(fmt::format("window.Settings = {};", json));
}

Json VNLDevice::deviceProperties() const
{
    auto& platform = platform::Platform::current();
    const platform::Device& device = platform.device();
    Json properties = Json::object();
    // The page receives the device model under the key platform.
    properties["platform"] = device.model();
    properties["version"] = device.systemVersion();
    properties["uuid"] = uniqueAppInstanceIdentifier(platform.userDefaults());
    properties["name"] = device.name();
    properties["varnel"] = varnelVersion();
    return properties;
}

std::string VNLDevice::varnelVersion()
{
    // With the constants above this gives "2.2.0".
    return fmt::format("{}.{}.{}", kMajorVersion, kMinorVersion, kPatchVersion);
}

std::string VNLDevice::uniqueAppInstanceIdentifier(platform::UserDefaults& defaults)
{
    if (auto stored = defaults.string(UUID_KEY))
        return *stored;
    // Makes a random UUID and copies it in uppercase hex; both GLib strings are freed once the
    // std::string holds the copy.
    gchar* made = g_uuid_string_random();
    gchar* upper = g_ascii_strup(made, -1);
    std::string identifier = upper;
    g_free(upper);
    g_free(made);
    defaults.set(UUID_KEY, identifier);
    // A failed write is only logged, and the new identifier is still returned to the caller.
    if (!defaults.synchronize())
        VNLLog("WARNING: could not write the installation identifier to {}", defaults.path());
    return identifier;
}

} // namespace varnel
