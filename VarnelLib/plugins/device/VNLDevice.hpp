#pragma once

#include "bridge/VNLPlugin.hpp"

#include <string>

namespace varnel {

namespace platform {
class UserDefaults;
}

// Tells the page about the device, its system, the framework version and this installation.
class VNLDevice : public VNLPlugin {
public:
    static constexpr const char* UUID_KEY = "VNLUUID";

    VNLDevice();

    void getDeviceInfo(const VNLInvokedUrlCommand& command);
    // platform, version, uuid, name and varnel, in that order.
    Json deviceProperties() const;
    static std::string varnelVersion();
    // The identifier of this installation, made and stored at once on first use.
    static std::string uniqueAppInstanceIdentifier(platform::UserDefaults& defaults);

private:
    void publishSettings();
};

} // namespace varnel
