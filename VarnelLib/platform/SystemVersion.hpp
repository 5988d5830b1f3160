#pragma once

#include <string>

namespace varnel::platform {

// Version texts compared numerically, component by component ("4.10" is above "4.9").
class SystemVersion {
public:
    // Negative, zero or positive as a is below, equal to or above b.
    static int compare(const std::string& a, const std::string& b);
    // Whether the current device's system version is below the given one.
    static bool isBelow(const std::string& version);
};

} // namespace varnel::platform
