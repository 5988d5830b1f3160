#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// Keeps paths from the page inside a few root folders. A path is resolved the way the kernel
// would resolve it ("." and ".." after symbolic links), except that a symbolic link in the last
// place is kept as the entry itself; such a link must still point inside a root.
class VNLPathConfinement {
public:
    explicit VNLPathConfinement(const std::vector<std::string>& roots);

    // The resolved path, or nothing when it lies outside every root (or is not absolute).
    std::optional<std::filesystem::path> confine(const std::string& path) const;
    // The resolved form of a relative path below a folder, or nothing when it leaves the folder.
    std::optional<std::filesystem::path> confineBelow(const std::filesystem::path& folder,
                                                      const std::string& relative) const;
    bool isRoot(const std::filesystem::path& resolved) const;

    // Component-wise: `path` is `folder` itself or lies under it.
    static bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

private:
    static std::filesystem::path resolve(const std::filesystem::path& absolute);
    bool isInsideARoot(const std::filesystem::path& resolved) const;

    std::vector<std::filesystem::path> m_roots;
};

} // namespace varnel
