#pragma once

#include "platform/Json.hpp"

#include <optional>
#include <string>

namespace varnel::platform {

// An application bundle: a folder with Info.plist, Varnel.plist, www/ and images.
class Bundle {
public:
    explicit Bundle(std::string path);

    const std::string& bundlePath() const { return m_path; }
    // The full path of name.type (name alone when type is empty) inside directory, when it exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory = {}) const;
    // Info.plist, read once; an empty dictionary when missing.
    const Json& infoDictionary() const;
    std::string bundleIdentifier() const;

private:
    std::string m_path;
    mutable std::optional<Json> m_info;
};

} // namespace varnel::platform
