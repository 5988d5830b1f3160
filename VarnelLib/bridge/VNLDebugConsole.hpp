#pragma once

#include "bridge/VNLPlugin.hpp"

namespace varnel {

// Writes the page's console lines to the native log with their level.
class VNLDebugConsole : public VNLPlugin {
public:
    VNLDebugConsole();
    void log(const VNLInvokedUrlCommand& command);
};

} // namespace varnel
