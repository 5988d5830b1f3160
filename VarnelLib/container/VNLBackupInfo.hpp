#pragma once

#include <string>

namespace varnel {

// One live file or folder of the web view's storage and the path of its backup copy.
class VNLBackupInfo {
public:
    VNLBackupInfo() = default;
    VNLBackupInfo(std::string original, std::string backup, std::string label);

    const std::string& original() const { return m_original; }
    void setOriginal(std::string path) { m_original = std::move(path); }
    const std::string& backup() const { return m_backup; }
    void setBackup(std::string path) { m_backup = std::move(path); }
    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }

    // Files that SQLite keeps beside a database file ("-wal", "-shm", "-journal"). They belong to
    // the database: its latest writes may be only in the write-ahead log.
    static const char* const kDatabaseSideSuffixes[3];

    // Compares modification dates; a missing item has none. False when neither has a date.
    static bool fileIsNewerThanFile(const std::string& a, const std::string& b);
    // For two folders: whether anything below a is newer than its counterpart below b. For a
    // file: whether it or one of its side files is newer than its counterpart beside b.
    static bool itemIsNewerThanItem(const std::string& a, const std::string& b);

    bool shouldBackup() const;
    bool shouldRestore() const;

private:
    std::string m_original;
    std::string m_backup;
    std::string m_label;
};

} // namespace varnel
