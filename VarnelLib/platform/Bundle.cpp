/*
 * Finds files inside an application bundle's folder and reads its Info.plist once, keeping the
 * dictionary in m_info; bundleIdentifier builds on that cached dictionary.
 */
#include "platform/Bundle.hpp"

#include "platform/PropertyList.hpp"

#include <filesystem>

namespace varnel::platform {

namespace fs = std::filesystem;

Bundle::Bundle(std::string path)
    : m_path(std::move(path))
{
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& directory) const
{
    if (name.empty())
        return std::nullopt;
    const std::string fileName = type.empty() ? name : name + "." + type;
    fs::path candidate = fs::path(m_path);
    if (!directory.empty())
        candidate /= directory;
    candidate /= fileName;
    std::error_code error;
    if (!fs::is_regular_file(candidate, error))
        return std::nullopt;
    // A resource must stay inside the bundle, whatever ".." the name or directory holds.
    const auto resolved = fs::weakly_canonical(candidate, error);
    const auto root = fs::weakly_canonical(fs::path(m_path), error);
    // The resolved path must start with every component of the resolved root. With root /app and
    // name ../etc/passwd, the path resolves to /etc/passwd, where "etc" differs from "app" before
    // the root ends, so it is refused.
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (rootEnd != root.end())
        return std::nullopt;
    return candidate.lexically_normal().string();
}

const Json& Bundle::infoDictionary() const
{
    if (!m_info) {
        auto info = PropertyList::readFile((fs::path(m_path) / "Info.plist").string());
        // A missing, unreadable or non-dictionary plist is kept as an empty object, so the file is
        // read at most once.
        m_info = (info && info->is_object()) ? *info : Json::object();
    }
    return *m_info;
}

std::string Bundle::bundleIdentifier() const
{
    const auto& info = infoDictionary();
    auto found = info.find("CFBundleIdentifier");
    if (found != info.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
        return found->get<std::string>();
    // Without a non-empty CFBundleIdentifier string, the bundle folder's own name is used:
    // /opt/apps/Demo.app gives Demo.app.
    return fs::path(m_path).lexically_normal().filename().string();
}

} // namespace varnel::platform
