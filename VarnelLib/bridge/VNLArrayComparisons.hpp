#pragma once

#include "platform/Json.hpp"

#include <optional>

namespace varnel {

// The element at index; the default for a JSON null; nothing (and a log line) past the end.
std::optional<Json> objectAtIndexWithDefault(const Json& array, size_t index, const Json& defaultValue);

} // namespace varnel
