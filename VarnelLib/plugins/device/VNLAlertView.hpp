#pragma once

#include "platform/Alerts.hpp"

#include <optional>
#include <string>

namespace varnel {

// One dialog of the notification plugin, with the callback its pressed button answers.
struct VNLAlertView {
    platform::AlertRequest request;
    std::optional<std::string> callbackId;
};

} // namespace varnel
