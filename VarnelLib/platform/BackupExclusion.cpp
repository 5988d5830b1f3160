/*
 * Marks or unmarks paths for backup tools. setExcludedFromBackup checks that the path exists, then
 * sends folders to the tag-file route and anything else to the extended-attribute route, and
 * isExcludedFromBackup reads the same marks back. A tag counts only when its file begins with the
 * signature.
 */
#include "platform/BackupExclusion.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// Stores the reason only when the caller gave a place for it and always answers false, so callers
// can return it directly.
bool fail(std::string* whyNot, std::string reason)
{
    if (whyNot)
        *whyNot = std::move(reason);
    return false;
}

std::string tagPath(const std::string& folder)
{
    return (fs::path(folder) / kCacheDirectoryTagName).string();
}

bool startsWithSignature(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string head(std::strlen(kCacheDirectoryTagSignature), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A missing file or one shorter than the signature gives a count below the size and is no tag.
    return in.gcount() == static_cast<std::streamsize>(head.size()) && head == kCacheDirectoryTagSignature;
}

bool markFolder(const std::string& folder, bool excluded, std::string* whyNot)
{
    const auto tag = tagPath(folder);
    if (!excluded) {
        // Only our kind of tag is removed; a file of that name without the signature is not a tag.
        std::error_code error;
        // remove returns false with no error when the file is already gone, which still counts as
        // success.
        if (startsWithSignature(tag) && !fs::remove(tag, error) && error)
            return fail(whyNot, "cannot remove " + tag + ": " + error.message());
        return true;
    }
    // An existing signed tag is kept as it is, so marking twice does not rewrite it.
    if (startsWithSignature(tag))
        return true;
    std::ofstream out(tag, std::ios::binary | std::ios::trunc);
    out << kCacheDirectoryTagSignature << "\n"
        << "# This file is a cache directory tag: backup tools leave this folder out.\n"
        << "# For information about cache directory tags see https://bford.info/cachedir/\n";
    out.close();
    if (!out)
        return fail(whyNot, "cannot write " + tag);
    return true;
}

bool markFile(const std::string& file, bool excluded, std::string* whyNot)
{
    if (excluded) {
        if (setxattr(file.c_str(), kBackupExclusionAttribute, "1", 1, 0) == 0)
            return true;
    } else {
        // Clearing a file that has no mark (ENODATA) succeeds.
        if (removexattr(file.c_str(), kBackupExclusionAttribute) == 0 || errno == ENODATA)
            return true;
    }
    const int code = errno;
    if (code == ENOTSUP)
        return fail(whyNot, "the file system of " + file + " does not support extended attributes");
    return fail(whyNot, file + ": " + std::strerror(code));
}

} // namespace

bool setExcludedFromBackup(const std::string& path, bool excluded, std::string* whyNot)
{
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status))
        return fail(whyNot, path + " does not exist");
    if (fs::is_directory(status))
        return markFolder(path, excluded, whyNot);
    return markFile(path, excluded, whyNot);
}

bool isExcludedFromBackup(const std::string& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return startsWithSignature(tagPath(path));
    // A value longer than this buffer makes getxattr fail, so only short values, such as the "1"
    // set above, read as marked.
    char value[8];
    return getxattr(path.c_str(), kBackupExclusionAttribute, value, sizeof value) >= 0;
}

} // namespace varnel::platform
