#pragma once

#include "platform/Json.hpp"

namespace varnel::platform {

// The boolean reading of a configuration value: a boolean as it is, a number when not zero, a
// string when it starts (after white space) with Y, y, T, t or a non-zero digit.
inline bool boolValueOf(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (!value.is_string())
        return false;
    for (char c : value.get_ref<const std::string&>()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == '+' || c == '-' || c == '0')
            continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

} // namespace varnel::platform
