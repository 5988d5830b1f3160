#pragma once

#include <stdexcept>
#include <string>

namespace varnel {

// Thrown by a command's typed argument reads when the page sent too few arguments or one of
// the wrong kind. The command queue answers the command's callback with VNLStatusJSONError
// and the message, so no action has to handle it itself.
class VNLArgumentError : public std::runtime_error {
public:
    explicit VNLArgumentError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace varnel
