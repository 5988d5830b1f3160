/*
 * Reads one element of a JSON array with a fallback: a JSON null becomes the given default, and an
 * index past the end is logged and yields no value.
 */
#include "bridge/VNLArrayComparisons.hpp"

#include "platform/VNLLog.hpp"

namespace varnel {

std::optional<Json> objectAtIndexWithDefault(const Json& array, size_t index, const Json& defaultValue)
{
    // Anything that is not an array counts as empty, so every index is out of range for it.
    const size_t size = array.is_array() ? array.size() : 0;
    if (index >= size) {
        // For a three-element array and index 5, the log reads "index 5 beyond bounds [0 .. 2]".
        const std::string bounds = size == 0 ? "for empty array" : "beyond bounds [0 .. " + std::to_string(size - 1) + "]";
        VNLLog("Exception - Name: {} Reason: index {} {}", "NSRangeException", index, bounds);
        return std::nullopt;
    }
    const Json& element = array[index];
    return element.is_null() ? defaultValue : element;
}

} // namespace varnel
