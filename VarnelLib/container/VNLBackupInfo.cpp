/*
 * Decides whether a live storage item or its backup copy holds newer data by comparing
 * modification dates. Folders are compared entry by entry against the same relative path on the
 * other side. A database file is also judged by its SQLite side files. shouldBackup and
 * shouldRestore ask the same question in opposite directions.
 */
#include "container/VNLBackupInfo.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace varnel {

namespace fs = std::filesystem;

namespace {

std::optional<fs::file_time_type> modificationDate(const std::string& path)
{
    std::error_code error;
    const auto date = fs::last_write_time(path, error);
    // A date that cannot be read, as for a missing path, counts as none.
    if (error)
        return std::nullopt;
    return date;
}

} // namespace

const char* const VNLBackupInfo::kDatabaseSideSuffixes[3] = { "-wal", "-shm", "-journal" };

VNLBackupInfo::VNLBackupInfo(std::string original, std::string backup, std::string label)
    : m_original(std::move(original))
    , m_backup(std::move(backup))
    , m_label(std::move(label))
{
}

bool VNLBackupInfo::fileIsNewerThanFile(const std::string& a, const std::string& b)
{
    const auto dateA = modificationDate(a);
    const auto dateB = modificationDate(b);
    if (!dateA)
        return false;
    // When a has a date and b has none, a counts as newer, so an item whose counterpart is missing
    // is newer.
    return !dateB || *dateA > *dateB;
}

bool VNLBackupInfo::itemIsNewerThanItem(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (!fs::exists(a, error))
        return false;
    // A failed is_directory check counts as not a folder, so the pair falls back to the file
    // comparison.
    if (!fs::is_directory(a, error) || !fs::is_directory(b, error)) {
        if (fileIsNewerThanFile(a, b))
            return true;
        return std::any_of(std::begin(kDatabaseSideSuffixes), std::end(kDatabaseSideSuffixes),
                           [&](const char* suffix) { return fileIsNewerThanFile(a + suffix, b + suffix); });
    }

    fs::recursive_directory_iterator walk(a, error);
    // The walk includes subfolders, whose own dates are compared too. A walk error ends the loop
    // and the result is false.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const auto relative = walk->path().lexically_relative(a);
        // An entry with no counterpart below b counts as newer.
        if (fileIsNewerThanFile(walk->path().string(), (fs::path(b) / relative).string()))
            return true;
    }
    return false;
}

bool VNLBackupInfo::shouldBackup() const
{
    return itemIsNewerThanItem(m_original, m_backup);
}

bool VNLBackupInfo::shouldRestore() const
{
    return itemIsNewerThanItem(m_backup, m_original);
}

} // namespace varnel
