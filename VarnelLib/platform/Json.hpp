#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace varnel {

// The bridge's value type. Insertion order is kept so that dictionaries travel as they were built.
using Json = nlohmann::ordered_json;

// JSON text of a value; invalid UTF-8 in strings is replaced rather than thrown on.
inline std::string toJsonText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The text form of a value: a string as it is, anything else as its JSON text.
inline std::string toTextForm(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : toJsonText(value);
}

} // namespace varnel
