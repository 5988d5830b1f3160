#pragma once

#include <string>

namespace varnel::platform {

enum class DeviceIdiom { Phone = 0, Pad = 1 };

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// What the machine tells about itself: its model, its name, its system and how it is held.
class Device {
public:
    virtual ~Device() = default;

    virtual std::string model() const = 0;
    virtual std::string name() const = 0;
    // The operating system's version, compared numerically by callers ("12", "22.04").
    virtual std::string systemVersion() const = 0;
    virtual DeviceIdiom idiom() const = 0;
    virtual DeviceOrientation orientation() const = 0;
    virtual bool isMultitaskingSupported() const = 0;
};

} // namespace varnel::platform
