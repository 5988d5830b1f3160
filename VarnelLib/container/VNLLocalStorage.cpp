/*
 * Plugin that keeps the web view's localStorage and WebSQL/IndexedDB files in step with backup
 * copies. It restores when a page starts loading and backs up on resign-active, on termination,
 * and when the page calls its "backup" and "restore" actions. The backup pairs are built on first
 * use from the backupType setting, which also decides whether the backups folder is excluded from
 * system backups. Each copy first stores spares of the destination, so a failed copy can put the
 * old contents back. Startup helpers repair stored data folders that point outside the app home
 * and move data left in older locations.
 */
#include "container/VNLLocalStorage.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/AppHome.hpp"
#include "platform/BackgroundPool.hpp"
#include "platform/BackupExclusion.hpp"
#include "platform/Bundle.hpp"
#include "platform/Platform.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VNLLog.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <glib.h>

namespace varnel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kResignActiveNotification = "UIApplicationWillResignActiveNotification";
constexpr const char* kNestedStorageFolder = "WebKit/LocalStorage";

struct StorageItem {
    const char* label;
    const char* livePath; // below the website data base directory
    // File name used under the backup folder when pairs are made with renaming on.
    const char* renamedBackup;
};

constexpr StorageItem kStorageItems[] = {
    { "localStorage database", "localstorage/app_localhost_0.localstorage", "localstorage.appdata.db" },
    { "websql main database", "databases/Databases.db", "websqlmain.appdata.db" },
    { "websql databases", "databases/indexeddb", "websqldbs.appdata.db" },
};

platform::AppHome& home()
{
    return platform::Platform::current().home();
}

// An empty component returns base unchanged, so a false nesting flag picks the base folder itself;
// fs::path / "" would add a trailing separator.
std::string join(const std::string& base, const std::string& component)
{
    if (component.empty())
        return base;
    return (fs::path(base) / component).string();
}

} // namespace

// Splits both strings on dots and compares the parts as numbers, padding the shorter list with
// zeros. For example, "6" against "6.0" gives [6,0] and [6,0], which is at least. "10.2" against
// "6.0" gives 10 > 6. Parts that are not numbers read as 0.
bool VNLLocalStorage::versionIsAtLeast(const std::string& version, const std::string& minimum)
{
    auto components = [](const std::string& text) {
        std::vector<long> numbers;
        size_t start = 0;
        // Using <= means a trailing dot adds a 0 part, and empty text yields [0].
        while (start <= text.size()) {
            size_t end = text.find('.', start);
            if (end == std::string::npos)
                end = text.size();
            numbers.push_back(std::strtol(text.substr(start, end - start).c_str(), nullptr, 10));
            start = end + 1;
        }
        return numbers;
    };
    auto a = components(version);
    auto b = components(minimum);
    const size_t length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    // Not lexicographically less means equal or greater.
    return !std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

namespace {

bool infoBoolean(const std::string& key)
{
    // Accepts booleans, nonzero numbers, and strings "yes", "true" or a nonzero leading integer,
    // case-insensitively. A missing key or any other type gives false.
    const Json& info = platform::Platform::current().bundle().infoDictionary();
    auto found = info.find(key);
    if (found == info.end())
        return false;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_number())
        return found->get<double>() != 0;
    if (found->is_string()) {
        std::string text = found->get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text == "yes" || text == "true" || std::atoi(text.c_str()) != 0;
    }
    return false;
}

// Whether path lies in folder, judged by whole path components after normalising, so that
// neither "/a/app2" nor "/a/app/../other" counts as inside "/a/app".
bool isInsideFolder(const std::string& path, const std::string& folder)
{
    const fs::path candidate = fs::path(path).lexically_normal();
    const fs::path base = fs::path(folder).lexically_normal();
    // A relative path never counts as inside.
    if (!candidate.is_absolute())
        return false;
    auto [baseEnd, candidateEnd] = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
    // The folder itself counts as inside. A folder written with a trailing separator ends in an
    // empty component, which the second test lets the candidate lack: "/a/app/" still contains
    // "/a/app/x".
    return baseEnd == base.end() || (std::next(baseEnd) == base.end() && baseEnd->empty());
}

VNLLocalStorage::Error fileSystemError(const std::string& what, const std::string& path, std::error_code code)
{
    // The category name serves as the error domain, next to the numeric code and a readable text.
    return { code.category().name(), code.value(), what + " '" + path + "': " + code.message() };
}

// Copies a file, symbolic link or folder tree to a path that does not exist, keeping
// modification dates, on which the newer-than rules depend.
bool copyItem(const fs::path& from, const fs::path& to, VNLLocalStorage::Error& error)
{
    std::error_code code;
    // symlink_status is used so that a link is copied as a link instead of being followed.
    const auto status = fs::symlink_status(from, code);
    if (code) {
        error = fileSystemError("Cannot read", from.string(), code);
        return false;
    }
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, code);
    } else if (fs::is_directory(status)) {
        // This overload also copies the source folder's attributes onto the new folder.
        fs::create_directory(to, from, code);
        // An iteration error ends the loop with code set and is reported below. A failing child
        // has already filled error.
        for (fs::directory_iterator entry(from, code), end; !code && entry != end; entry.increment(code)) {
            if (!copyItem(entry->path(), to / entry->path().filename(), error))
                return false;
        }
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(from, to, code);
    } else {
        code = std::make_error_code(std::errc::not_supported);
    }
    // The date is set after the contents, because adding entries changes a folder's date. Links
    // are skipped because last_write_time follows them.
    if (!code && !fs::is_symlink(status)) {
        const auto modified = fs::last_write_time(from, code);
        if (!code)
            fs::last_write_time(to, modified, code);
    }
    if (code) {
        error = fileSystemError("Cannot copy", from.string(), code);
        return false;
    }
    return true;
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Puts the spare copy back in place of whatever is left at the destination. The spare is kept
// when that fails, since it is then the only copy of the destination's data.
void putBack(const fs::path& spare, const fs::path& destination)
{
    // copyItem needs a destination that does not exist, so whatever is left there goes first.
    removeQuietly(destination);
    VNLLocalStorage::Error error;
    if (copyItem(spare, destination, error)) {
        removeQuietly(spare);
        return;
    }
    // Removes the partial copy.
    removeQuietly(destination);
    VNLLog("Could not put back '{}'; its previous contents are kept at '{}' ({})", destination.string(),
           spare.string(), error.description);
}

// A random name in the app's tmp folder. Callers append side-file suffixes to it, so one base
// serves every spared file.
std::string sparePath()
{
    gchar* uuid = g_uuid_string_random();
    std::string path = join(home().tmp(), std::string(uuid) + ".bak");
    g_free(uuid);
    return path;
}

} // namespace

VNLLocalStorage::VNLLocalStorage()
{
    registerAction<VNLLocalStorage>("backup", &VNLLocalStorage::backup);
    registerAction<VNLLocalStorage>("restore", &VNLLocalStorage::restore);
}

VNLLocalStorage::~VNLLocalStorage()
{
    // Observing stops before the wait, so no notification can start a new background backup while
    // waiting.
    stopObservingResign();
    waitForBackgroundBackups();
}

std::unique_ptr<VNLLocalStorage> VNLLocalStorage::create(platform::WebView* webView, const std::string& backupType)
{
    auto plugin = std::make_unique<VNLLocalStorage>();
    // Settings are given before backupInfo runs so that its call_once sees backupType.
    plugin->initWithWebViewSettings(webView, Json { { "backupType", backupType } });
    // Builds the pairs now, which also creates the backups folder and sets its exclusion.
    plugin->backupInfo();
    return plugin;
}

void VNLLocalStorage::initWithWebView(platform::WebView* webView)
{
    VNLPlugin::initWithWebView(webView);
    // The guard keeps a repeated initialisation from adding a second observer. The lambda holds
    // this, so the observer is removed in dispose and in the destructor.
    if (!m_resignObserver) {
        m_resignObserver = platform::NotificationCenter::defaultCenter().addObserver(
            kResignActiveNotification, [this](const platform::Notification&) { onResignActive(); });
    }
}

void VNLLocalStorage::dispose()
{
    stopObservingResign();
    waitForBackgroundBackups();
    VNLPlugin::dispose();
}

void VNLLocalStorage::stopObservingResign()
{
    if (m_resignObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(*m_resignObserver);
    m_resignObserver.reset();
}

const std::vector<VNLBackupInfo>& VNLLocalStorage::backupInfo()
{
    // Settings arrive after the initialiser, so the pairs are made on first use.
    std::call_once(m_backupInfoMade, [this] {
        const auto& current = settings();
        // Any value but the string "cloud", including missing or non-object settings, selects
        // local backup.
        const bool cloud = current && current->is_object() && current->value("backupType", Json()) == "cloud";
        m_backupInfo = createBackupInfoWithCloudBackup(cloud);
    });
    return m_backupInfo;
}

std::vector<VNLBackupInfo> VNLLocalStorage::createBackupInfoWithTargetDir(const std::string& targetDir,
                                                                          const std::string& backupDir,
                                                                          bool targetDirNests,
                                                                          bool backupDirNests, bool rename)
{
    const std::string liveBase = join(targetDir, targetDirNests ? kNestedStorageFolder : "");
    const std::string backupBase = join(backupDir, backupDirNests ? kNestedStorageFolder : "");
    std::vector<VNLBackupInfo> pairs;
    for (const auto& item : kStorageItems) {
        pairs.emplace_back(join(liveBase, item.livePath),
                           join(backupBase, rename ? item.renamedBackup : item.livePath), item.label);
    }
    return pairs;
}

std::vector<VNLBackupInfo> VNLLocalStorage::createBackupInfoWithCloudBackup(bool cloudBackup)
{
    const std::string backups = join(home().documents(), "Backups");
    std::error_code ignored;
    fs::create_directories(backups, ignored);
    // The backups folder is excluded from system backup unless backupType is cloud.
    addSkipBackupAttributeToItemAtURL(backups, !cloudBackup);
    // Live items sit directly in Caches; backups sit in Documents/Backups under their renamed file
    // names.
    return createBackupInfoWithTargetDir(home().caches(), backups, false, false, true);
}

bool VNLLocalStorage::addSkipBackupAttributeToItemAtURL(const std::string& path, bool skip)
{
    std::string whyNot;
    if (platform::setExcludedFromBackup(path, skip, &whyNot))
        return true;
    VNLLog("Error excluding {} from backup {}", fs::path(path).filename().string(), whyNot);
    return false;
}

// Works in stages. It copies each existing destination item (the main item and, for files, the
// side files) to spares in tmp, then removes them, creates the destination's folder, copies the
// source and its side files, and finally drops the spares. A failure after spares exist puts them
// all back. error may be null.
bool VNLLocalStorage::copyFrom(const std::string& from, const std::string& to, Error* error)
{
    auto fail = [&](Error reason) {
        if (error)
            *error = std::move(reason);
        return false;
    };
    std::error_code code;
    if (!fs::exists(from, code))
        return fail({ kErrorDomain, kErrorSourceMissing, from + " file does not exist." });

    // A database file travels with its side files, and side files left at the destination go:
    // a stale write-ahead log beside a replaced database would be replayed into it.
    std::vector<std::string> suffixes { "" };
    // Only a regular file brings side files; a folder is copied alone.
    if (fs::is_regular_file(from, code))
        suffixes.insert(suffixes.end(), std::begin(VNLBackupInfo::kDatabaseSideSuffixes),
                        std::end(VNLBackupInfo::kDatabaseSideSuffixes));

    const std::string spareBase = sparePath();
    struct Spared {
        fs::path destination;
        fs::path spare;
    };
    std::vector<Spared> spared;
    auto putBackAll = [&] {
        for (const auto& item : spared)
            putBack(item.spare, item.destination);
    };

    Error failure;
    for (const auto& suffix : suffixes) {
        const fs::path destination(to + suffix);
        // symlink_status makes a dangling link count as existing, so it is spared too.
        if (!fs::exists(fs::symlink_status(destination, code)))
            continue;
        const fs::path spare(spareBase + suffix);
        // Nothing has been removed yet, so dropping the spares and stopping leaves the destination
        // as it was.
        if (!copyItem(destination, spare, failure)) {
            removeQuietly(spare);
            for (const auto& item : spared)
                removeQuietly(item.spare);
            return fail(failure);
        }
        spared.push_back({ destination, spare });
    }
    for (const auto& item : spared) {
        fs::remove_all(item.destination, code);
        if (code) {
            putBackAll();
            return fail(fileSystemError("Cannot remove", item.destination.string(), code));
        }
    }
    fs::create_directories(fs::path(to).parent_path(), code);
    if (code) {
        putBackAll();
        return fail(fileSystemError("Cannot create the folder of", to, code));
    }

    for (const auto& suffix : suffixes) {
        const fs::path source(from + suffix);
        // The main source is always copied. Missing source side files are skipped, which leaves no
        // stale side file at the destination.
        if (!suffix.empty() && !fs::exists(fs::symlink_status(source, code)))
            continue;
        if (!copyItem(source, to + suffix, failure)) {
            // Suffixes without a spare would keep partial copies, since putBack only clears the
            // destinations it restores, so all are removed first.
            for (const auto& other : suffixes)
                removeQuietly(to + other);
            putBackAll();
            return fail(failure);
        }
    }
    for (const auto& item : spared)
        removeQuietly(item.spare);
    return true;
}

void VNLLocalStorage::fixupDatabaseLocationsWithBackupType(const std::string& backupType,
                                                           const std::string& systemVersion)
{
    verifyAndFixDatabaseLocations();
    restoreLegacyDatabaseLocationsWithBackupType(backupType, systemVersion);
}

void VNLLocalStorage::verifyAndFixDatabaseLocations()
{
    // The preferences file is the user defaults' own file; the repair goes through them so that
    // values they hold in memory and the file never disagree.
    auto& defaults = platform::Platform::current().userDefaults();
    // Only the two location keys are gathered, so the check sees and rewrites just those.
    Json preferences = Json::object();
    for (const char* key : { kLocalStoragePathKey, kDatabaseDirectoryKey }) {
        if (auto value = defaults.object(key))
            preferences[key] = *value;
    }
    // Nothing is written back when no value changed.
    if (!verifyAndFixDatabaseLocationsWithAppPlistDict(preferences, home().root()))
        return;
    for (const auto& [key, value] : preferences.items())
        defaults.set(key, value);
    const bool written = defaults.synchronize();
    VNLLog("Fix applied for database locations?: {}", written ? "YES" : "NO");
}

bool VNLLocalStorage::verifyAndFixDatabaseLocationsWithAppPlistDict(Json& preferences, const std::string& appFolder)
{
    const std::string caches = join(appFolder, "Library/Caches");
    std::error_code ignored;
    // The replacement is Library/Caches when that folder exists, otherwise Library/WebKit.
    const std::string replacement = fs::is_directory(caches, ignored) ? caches : join(appFolder, "Library/WebKit");
    bool changed = false;
    for (const char* key : { kLocalStoragePathKey, kDatabaseDirectoryKey }) {
        auto found = preferences.find(key);
        // Missing or non-string values are left alone.
        if (found == preferences.end() || !found->is_string())
            continue;
        // With app folder "/home/u/app", a stored "/old/app/Library/Caches" lies outside it and is
        // replaced.
        if (!isInsideFolder(found->get<std::string>(), appFolder)) {
            *found = replacement;
            changed = true;
        }
    }
    return changed;
}

void VNLLocalStorage::restoreLegacyDatabaseLocationsWithBackupType(const std::string& backupType,
                                                                   const std::string& systemVersion)
{
    // Below 6.0 nothing moves and the backup switch stays unset, so websiteDataDirectory goes on
    // using the stored locations.
    if (!versionIsAtLeast(systemVersion, "6.0"))
        return;
    const bool cloud = backupType == "cloud";
    const std::string library = home().library();
    std::vector<VNLBackupInfo> oldLocations;
    // For cloud, the live items are nested under Library/WebKit/LocalStorage, and old copies are
    // looked for under Documents/Backups (renamed) and in Caches. Otherwise the live items are in
    // Caches and old copies are nested under Library.
    if (cloud) {
        oldLocations = createBackupInfoWithTargetDir(library, join(home().documents(), "Backups"), true, false, true);
        auto fromCaches = createBackupInfoWithTargetDir(library, home().caches(), true, false, false);
        oldLocations.insert(oldLocations.end(), fromCaches.begin(), fromCaches.end());
    } else {
        oldLocations = createBackupInfoWithTargetDir(home().caches(), library, false, true, false);
    }

    for (const auto& pair : oldLocations) {
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(pair.backup(), ignored)))
            continue;
        // An old copy that is not newer is deleted without being copied.
        if (pair.shouldRestore()) {
            VNLLog("Restoring old webstorage backup. From: '{}' To: '{}'.", pair.backup(), pair.original());
            if (!copyFrom(pair.backup(), pair.original())) {
                // The old copy holds the newer data: it stays until a later start moves it.
                VNLLog("Keeping old webstorage backup, it could not be restored: '{}'.", pair.backup());
                continue;
            }
        }
        VNLLog("Removing old webstorage backup: '{}'.", pair.backup());
        fs::remove_all(pair.backup(), ignored);
    }

    auto& defaults = platform::Platform::current().userDefaults();
    // Once the switch is stored, websiteDataDirectory decides by it alone.
    defaults.set(kStoreWebDataForBackupKey, cloud);
    defaults.synchronize();
}

// From the moves of older locations on, the backup switch alone decides; before, the stored
// location does, as long as it lies in this home (the fix-up repairs one that does not).
std::string VNLLocalStorage::websiteDataDirectory()
{
    auto& defaults = platform::Platform::current().userDefaults();
    // The presence of the key, not its value, picks this branch.
    if (defaults.object(kStoreWebDataForBackupKey))
        return defaults.boolean(kStoreWebDataForBackupKey) ? join(home().library(), kNestedStorageFolder) : home().caches();
    for (const char* key : { kLocalStoragePathKey, kDatabaseDirectoryKey }) {
        auto stored = defaults.string(key);
        // A stored path outside the app home is ignored and the next key is tried.
        if (stored && isInsideFolder(*stored, home().root()))
            return fs::path(*stored).lexically_normal().string();
    }
    return home().caches();
}

void VNLLocalStorage::recordWebsiteDataDirectory(const std::string& directory)
{
    auto& defaults = platform::Platform::current().userDefaults();
    bool changed = false;
    for (const char* key : { kLocalStoragePathKey, kDatabaseDirectoryKey }) {
        // A missing value compares unequal, so it gets written.
        if (defaults.string(key) != directory) {
            defaults.set(key, directory);
            changed = true;
        }
    }
    if (changed)
        defaults.synchronize();
}

bool VNLLocalStorage::shouldBackup()
{
    const auto& pairs = backupInfo();
    return std::any_of(pairs.begin(), pairs.end(), [](const VNLBackupInfo& pair) { return pair.shouldBackup(); });
}

bool VNLLocalStorage::shouldRestore()
{
    const auto& pairs = backupInfo();
    return std::any_of(pairs.begin(), pairs.end(), [](const VNLBackupInfo& pair) { return pair.shouldRestore(); });
}

void VNLLocalStorage::backup(const VNLInvokedUrlCommand& command)
{
    backupReportingTo(command.callbackId());
}

void VNLLocalStorage::backup()
{
    backupReportingTo(std::nullopt);
}

void VNLLocalStorage::restore(const VNLInvokedUrlCommand& command)
{
    restoreReportingTo(command.callbackId());
}

void VNLLocalStorage::restore()
{
    restoreReportingTo(std::nullopt);
}

void VNLLocalStorage::backupReportingTo(const std::optional<std::string>& callbackId)
{
    const auto& pairs = backupInfo();
    // The pairs are built before locking. The mutex keeps foreground and background copies from
    // running at the same time.
    std::lock_guard lock(m_copyMutex);
    for (const auto& pair : pairs) {
        if (!pair.shouldBackup())
            continue;
        Error error;
        const bool copied = copyFrom(pair.original(), pair.backup(), &error);
        // Without a callback, backup results are neither logged nor sent, unlike restore, which
        // always reports.
        if (!callbackId)
            continue;
        report(copied,
               copied ? fmt::format("Backed up: {}", pair.label())
                      : fmt::format("Error in VNLLocalStorage ({}) backup: {}", pair.label(), error.description),
               callbackId);
    }
}

void VNLLocalStorage::restoreReportingTo(const std::optional<std::string>& callbackId)
{
    const auto& pairs = backupInfo();
    std::lock_guard lock(m_copyMutex);
    for (const auto& pair : pairs) {
        if (!pair.shouldRestore())
            continue;
        Error error;
        const bool copied = copyFrom(pair.backup(), pair.original(), &error);
        report(copied,
               copied ? fmt::format("Restored: {}", pair.label())
                      : fmt::format("Error in VNLLocalStorage ({}) restore: {}", pair.label(), error.description),
               callbackId);
    }
}

void VNLLocalStorage::report(bool succeeded, const std::string& text, const std::optional<std::string>& callbackId)
{
    VNLLog("{}", text);
    // With no callback id, the empty optional is passed on to the delegate as it is.
    if (auto* delegate = commandDelegate()) {
        delegate->sendPluginResult(
            VNLPluginResult::resultWithStatusMessageAsString(succeeded ? VNLStatusOK : VNLStatusError, text),
            callbackId);
    }
}

void VNLLocalStorage::webViewDidStartLoad()
{
    // Runs on every page load start, copying back only the pairs whose backup is newer.
    restore();
}

void VNLLocalStorage::onResignActive()
{
    // A desktop application keeps running when it loses focus, so multitasking is always there
    // and no platform background task is needed to finish the copy.
    if (infoBoolean("UIApplicationExitsOnSuspend"))
        backup();
    else
        backupInBackground();
}

void VNLLocalStorage::onAppTerminate()
{
    // Lets running background backups finish first, so the final backup is the last to write.
    waitForBackgroundBackups();
    backup();
}

void VNLLocalStorage::backupInBackground()
{
    {
        std::lock_guard lock(m_backgroundMutex);
        // The counter is raised before the task is handed off, so a wait that starts right after
        // already counts it.
        ++m_backgroundBackups;
    }
    auto task = [this] {
        backup();
        std::lock_guard lock(m_backgroundMutex);
        // The counter drops only after the copy, so waiters wake when no background backup is
        // still writing.
        --m_backgroundBackups;
        m_backgroundDone.notify_all();
    };
    // Uses the delegate's background runner when there is one, otherwise the shared pool.
    if (auto* delegate = commandDelegate())
        delegate->runInBackground(std::move(task));
    else
        platform::BackgroundPool::shared().submit(std::move(task));
}

void VNLLocalStorage::waitForBackgroundBackups()
{
    std::unique_lock lock(m_backgroundMutex);
    m_backgroundDone.wait(lock, [this] { return m_backgroundBackups == 0; });
}

} // namespace varnel
