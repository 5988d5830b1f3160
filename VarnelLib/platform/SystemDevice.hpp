#pragma once

#include "platform/sim/SimulatedDevice.hpp"

#include <string>

namespace varnel::platform {

// The Linux machine we run on: DMI product name, os-release VERSION_ID and the host name. A
// desktop has no orientation sensor and no fixed form: how it is held and its idiom (a tablet by
// default) are simulated, and can be changed while the application runs.
class SystemDevice : public SimulatedDevice {
public:
    struct Sources {
        std::string productNameFile = "/sys/class/dmi/id/product_name";
        std::string osReleaseFiles[2] = { "/etc/os-release", "/usr/lib/os-release" };
    };

    SystemDevice();
    explicit SystemDevice(Sources sources);

    static constexpr const char* genericModel = "Linux PC";

    std::string model() const override;
    std::string name() const override;
    std::string systemVersion() const override;
    bool isMultitaskingSupported() const override { return true; }

    // The value of key in os-release text, unquoted; empty when the key is absent.
    static std::string osReleaseValue(const std::string& text, const std::string& key);

private:
    Sources m_sources;
};

} // namespace varnel::platform
