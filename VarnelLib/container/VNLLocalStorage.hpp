#pragma once

#include "bridge/VNLPlugin.hpp"
#include "container/VNLBackupInfo.hpp"
#include "platform/Json.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// Keeps the web view's storage where the device backup finds it. The static operations repair
// the stored storage locations and move data left in older ones at container start; the plugin
// copies live files to backup copies when the application leaves the foreground and copies
// newer backups back before every page load.
//
// The web view is WebKitGTK; with a website data base directory X it keeps the three items as
//   local storage file     X/localstorage/app_localhost_0.localstorage (the app://localhost origin,
//                          an SQLite database in write-ahead-log mode: -wal and -shm beside it)
//   main database file     X/databases/Databases.db (the tracker of older engines; absent today)
//   databases folder       X/databases/indexeddb (IndexedDB, which took the place of SQL databases)
// X is the data directory itself, or X + "WebKit/LocalStorage" where a location "nests".
class VNLLocalStorage : public VNLPlugin {
public:
    struct Error {
        std::string domain;
        int code = 0;
        std::string description;
    };
    static constexpr const char* kErrorDomain = "kVNLLocalStorageErrorDomain";
    static constexpr int kErrorSourceMissing = 1;

    static constexpr const char* kLocalStoragePathKey = "WebKitLocalStorageDatabasePathPreferenceKey";
    static constexpr const char* kDatabaseDirectoryKey = "WebDatabaseDirectory";
    static constexpr const char* kStoreWebDataForBackupKey = "WebKitStoreWebDataForBackup";

    VNLLocalStorage();
    ~VNLLocalStorage() override;

    // A plugin ready to register, made with the settings {"backupType": backupType}.
    static std::unique_ptr<VNLLocalStorage> create(platform::WebView* webView, const std::string& backupType);

    void initWithWebView(platform::WebView* webView) override;
    void dispose() override;
    // Backs up at once: the process ends right after, so a pool task could be cut short.
    void onAppTerminate() override;

    static std::vector<VNLBackupInfo> createBackupInfoWithTargetDir(const std::string& targetDir,
                                                                    const std::string& backupDir,
                                                                    bool targetDirNests, bool backupDirNests,
                                                                    bool rename);
    static std::vector<VNLBackupInfo> createBackupInfoWithCloudBackup(bool cloudBackup);
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path, bool skip);
    // Copies a file or folder over another; on any failure the destination is left as it was.
    static bool copyFrom(const std::string& from, const std::string& to, Error* error = nullptr);

    // Compares version texts numerically, component by component ("10.2" is not below "6.0").
    static bool versionIsAtLeast(const std::string& version, const std::string& minimum);

    // Container start: repairs the stored locations, then moves data left in older ones.
    static void fixupDatabaseLocationsWithBackupType(const std::string& backupType,
                                                     const std::string& systemVersion);
    static void verifyAndFixDatabaseLocations();
    static bool verifyAndFixDatabaseLocationsWithAppPlistDict(Json& preferences, const std::string& appFolder);
    static void restoreLegacyDatabaseLocationsWithBackupType(const std::string& backupType,
                                                             const std::string& systemVersion);
    // The website data base directory the web view is to use, read after the fix-up.
    static std::string websiteDataDirectory();
    // Stores the directory under both location keys, as the web view keeps them.
    static void recordWebsiteDataDirectory(const std::string& directory);

    const std::vector<VNLBackupInfo>& backupInfo();
    bool shouldBackup();
    bool shouldRestore();

    void backup(const VNLInvokedUrlCommand& command);
    void backup();
    void restore(const VNLInvokedUrlCommand& command);
    void restore();

    // The container calls this first thing at every page load start.
    void webViewDidStartLoad();
    void onResignActive();

private:
    void backupReportingTo(const std::optional<std::string>& callbackId);
    void restoreReportingTo(const std::optional<std::string>& callbackId);
    void report(bool succeeded, const std::string& text, const std::optional<std::string>& callbackId);
    void backupInBackground();
    void stopObservingResign();
    void waitForBackgroundBackups();

    std::mutex m_copyMutex; // one backup or restore at a time
    std::once_flag m_backupInfoMade;
    std::vector<VNLBackupInfo> m_backupInfo;
    std::optional<platform::NotificationCenter::Token> m_resignObserver;
    std::mutex m_backgroundMutex;
    std::condition_variable m_backgroundDone;
    int m_backgroundBackups = 0;
};

} // namespace varnel
