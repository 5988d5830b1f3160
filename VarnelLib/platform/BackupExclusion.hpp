#pragma once

#include <string>

namespace varnel::platform {

// Marks files and folders that backups should skip. A file carries the user extended attribute
// "user.xdg.robots.backup" set to "false"; a folder holds a CACHEDIR.TAG file, which backup tools
// honour for the whole tree. Clearing the mark removes either.
class BackupExclusion {
public:
    static constexpr const char* attributeName = "user.xdg.robots.backup";
    static constexpr const char* cacheDirTagName = "CACHEDIR.TAG";

    // False when the path does not exist or the mark could not be written or removed.
    static bool setExcluded(const std::string& path, bool excluded);
    static bool isExcluded(const std::string& path);
};

} // namespace varnel::platform
