#include "platform/BackupExclusion.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* cacheDirTagText = "Signature: 8a477f597d28d172789f06886806bc55\n"
                                        "# This folder is excluded from backups by the application.\n"
                                        "# For information about cache directory tags see https://bford.info/cachedir/\n";

bool markFolder(const fs::path& folder, bool excluded)
{
    const fs::path tag = folder / BackupExclusion::cacheDirTagName;
    std::error_code error;
    if (!excluded) {
        fs::remove(tag, error);
        return !error;
    }
    if (fs::exists(tag, error))
        return true;
    std::ofstream out(tag, std::ios::binary);
    out << cacheDirTagText;
    out.close();
    return static_cast<bool>(out);
}

bool markFile(const fs::path& file, bool excluded)
{
    if (excluded) {
        static constexpr char value[] = "false";
        return setxattr(file.c_str(), BackupExclusion::attributeName, value, sizeof value - 1, 0) == 0;
    }
    if (removexattr(file.c_str(), BackupExclusion::attributeName) == 0)
        return true;
    return errno == ENODATA; // an unmarked file is already what was asked for
}

} // namespace

bool BackupExclusion::setExcluded(const std::string& path, bool excluded)
{
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status))
        return false;
    return fs::is_directory(status) ? markFolder(path, excluded) : markFile(path, excluded);
}

bool BackupExclusion::isExcluded(const std::string& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return fs::is_regular_file(fs::path(path) / cacheDirTagName, error);
    char value[8] = {};
    const ssize_t length = getxattr(path.c_str(), attributeName, value, sizeof value - 1);
    return length == 5 && std::string(value, 5) == "false";
}

} // namespace varnel::platform
