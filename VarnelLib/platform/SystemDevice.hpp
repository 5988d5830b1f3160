#pragma once

#include "platform/Device.hpp"

#include <string>

namespace varnel::platform {

// The Linux machine we run on: DMI product name, os-release VERSION_ID and the host name.
class SystemDevice : public Device {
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
    DeviceIdiom idiom() const override { return DeviceIdiom::Pad; }
    DeviceOrientation orientation() const override { return DeviceOrientation::Portrait; }
    bool isMultitaskingSupported() const override { return true; }

    // The value of key in os-release text, unquoted; empty when the key is absent.
    static std::string osReleaseValue(const std::string& text, const std::string& key);

private:
    Sources m_sources;
};

} // namespace varnel::platform
