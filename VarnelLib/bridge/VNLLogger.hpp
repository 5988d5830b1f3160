#pragma once

#include "bridge/VNLPlugin.hpp"

namespace varnel {

// Writes the page's log lines to the native log.
class VNLLogger : public VNLPlugin {
public:
    VNLLogger();
    void logLevel(const VNLInvokedUrlCommand& command);
};

} // namespace varnel
