/*
 * Confines page-supplied paths to root folders that are resolved once at construction. confine
 * resolves an absolute path and checks it against the roots component by component. When the final
 * entry is a symbolic link, its target must also lie inside a root. confineBelow adds a relative
 * path to a folder and refuses any result that leaves that folder.
 */
#include "plugins/files/VNLPathConfinement.hpp"

#include <algorithm>

namespace varnel {

namespace fs = std::filesystem;

VNLPathConfinement::VNLPathConfinement(const std::vector<std::string>& roots)
{
    for (const auto& root : roots)
        m_roots.push_back(resolve(fs::path(root)));
}

namespace {

// Drops empty final components such as the one "/a/b/" leaves, and stops at the root so that "/"
// stays "/".
fs::path withoutTrailingSeparator(fs::path path)
{
    while (path.filename().empty() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

} // namespace

// Only the parent is canonicalised, so a link in the last place stays the entry itself; an empty,
// "." or ".." last part needs the whole path resolved instead.
fs::path VNLPathConfinement::resolve(const fs::path& absolute)
{
    std::error_code error;
    const fs::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") {
        fs::path whole = fs::weakly_canonical(absolute, error);
        return withoutTrailingSeparator(error ? absolute.lexically_normal() : whole.lexically_normal());
    }
    fs::path parent = fs::weakly_canonical(absolute.parent_path(), error);
    if (error)
        parent = absolute.parent_path().lexically_normal();
    return withoutTrailingSeparator((parent / name).lexically_normal());
}

bool VNLPathConfinement::isWithin(const fs::path& path, const fs::path& folder)
{
    auto pathPart = path.begin();
    // An empty last folder component comes from a trailing separator, so "/a/" as a folder accepts
    // "/a/b".
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++pathPart) {
        if (folderPart->empty() && std::next(folderPart) == folder.end())
            return true; // a trailing separator in the folder
        if (pathPart == path.end() || *pathPart != *folderPart)
            return false;
    }
    return true;
}

bool VNLPathConfinement::isInsideARoot(const fs::path& resolved) const
{
    return std::any_of(m_roots.begin(), m_roots.end(),
                       [&](const fs::path& root) { return isWithin(resolved, root); });
}

std::optional<fs::path> VNLPathConfinement::confine(const std::string& path) const
{
    const fs::path given(path);
    if (path.empty() || !given.is_absolute())
        return std::nullopt;
    const fs::path resolved = resolve(given);
    if (!isInsideARoot(resolved))
        return std::nullopt;
    std::error_code error;
    // resolve left a final link unresolved, so its target is checked here; an unresolvable target
    // is refused.
    if (fs::is_symlink(resolved, error)) {
        const fs::path target = fs::weakly_canonical(resolved, error);
        if (error || !isInsideARoot(target))
            return std::nullopt;
    }
    return resolved;
}

std::optional<fs::path> VNLPathConfinement::confineBelow(const fs::path& folder, const std::string& relative) const
{
    // The relative part is normalised lexically first, so "a/../../b" becomes "../b" and is
    // refused before the disk is touched.
    const fs::path climbed = fs::path(relative).lexically_normal();
    if (!climbed.empty() && *climbed.begin() == "..")
        return std::nullopt;
    std::string joined = folder.string();
    if (!relative.empty())
        joined += "/" + relative;
    auto resolved = confine(joined);
    // Catches relative paths whose symbolic links lead into a different root, for example from
    // Documents into tmp.
    if (!resolved || !isWithin(*resolved, resolve(folder)))
        return std::nullopt;
    return resolved;
}

bool VNLPathConfinement::isRoot(const fs::path& resolved) const
{
    return std::find(m_roots.begin(), m_roots.end(), resolved) != m_roots.end();
}

} // namespace varnel
