#pragma once

#include "platform/Json.hpp"

#include <optional>
#include <string>

namespace varnel::platform {

// Property lists (XML or binary) read into and written from Json. Data values become Base64
// text and dates become seconds since 1970.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    static std::optional<Json> parse(const std::string& bytes);
    static std::optional<Json> readFile(const std::string& path);
    static std::string serialize(const Json& value, Format format = Format::Xml);
    // Writes through a temporary file and a rename, so a crash never leaves half a file.
    static bool writeFile(const std::string& path, const Json& value, Format format = Format::Xml);
};

} // namespace varnel::platform
