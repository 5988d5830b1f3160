#include "bridge/VNLInvokedUrlCommand.hpp"
#include "container/VNLLocalStorage.hpp"
#include "platform/AppHome.hpp"
#include "platform/BackgroundPool.hpp"
#include "platform/BackupExclusion.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PropertyList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VNLLog.hpp"
#include "support/TestBed.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RunLoop;

const fs::file_time_type kBase = fs::file_time_type::clock::now() - 24h;
const std::string kDelivery = "varnel.require('varnel/exec').nativeCallback(";

void writeFile(const fs::path& path, const std::string& text, std::chrono::seconds age)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::last_write_time(path, kBase + age);
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makeFifo(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

// Every regular file below a folder with its contents, to see that a folder is unchanged.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto relative = entry.path().lexically_relative(folder).string();
        files[relative] = entry.is_regular_file() ? readAll(entry.path()) : "<" + relative + ">";
    }
    return files;
}

class LocalStorage : public ::testing::Test {
protected:
    fs::path library() { return bed.platform().home().library(); }
    fs::path documents() { return bed.platform().home().documents(); }
    fs::path caches() { return bed.platform().home().caches(); }
    fs::path tmp() { return bed.platform().home().tmp(); }
    fs::path liveLocalStorage() { return caches() / "localstorage/app_localhost_0.localstorage"; }
    fs::path liveMainDatabase() { return caches() / "databases/Databases.db"; }
    fs::path liveDatabases() { return caches() / "databases/indexeddb"; }
    fs::path backups() { return documents() / "Backups"; }

    VNLLocalStorage& makePlugin(const std::string& type)
    {
        auto* plugin = bed.container().registerPlugin(VNLLocalStorage::create(&bed.webView(), type), "VNLLocalStorage");
        return *static_cast<VNLLocalStorage*>(plugin);
    }

    std::vector<std::string> deliveries()
    {
        RunLoop::runPending();
        std::vector<std::string> lines;
        for (const auto& line : bed.webView().evaluated()) {
            if (line.rfind(kDelivery, 0) == 0)
                lines.push_back(line.substr(kDelivery.size()));
        }
        return lines;
    }

    test::TestBed bed;
};

TEST_F(LocalStorage, PairSetsFollowTheNestingAndRenamingSwitches)
{
    const auto nested = VNLLocalStorage::createBackupInfoWithTargetDir("/L", "/B", true, true, false);
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[0].label(), "localStorage database");
    EXPECT_EQ(nested[0].original(), "/L/WebKit/LocalStorage/localstorage/app_localhost_0.localstorage");
    EXPECT_EQ(nested[0].backup(), "/B/WebKit/LocalStorage/localstorage/app_localhost_0.localstorage");
    EXPECT_EQ(nested[1].label(), "websql main database");
    EXPECT_EQ(nested[1].original(), "/L/WebKit/LocalStorage/databases/Databases.db");
    EXPECT_EQ(nested[2].label(), "websql databases");
    EXPECT_EQ(nested[2].backup(), "/B/WebKit/LocalStorage/databases/indexeddb");

    const auto flat = VNLLocalStorage::createBackupInfoWithTargetDir("/T", "/B", false, false, true);
    EXPECT_EQ(flat[0].original(), "/T/localstorage/app_localhost_0.localstorage");
    EXPECT_EQ(flat[0].backup(), "/B/localstorage.appdata.db");
    EXPECT_EQ(flat[1].backup(), "/B/websqlmain.appdata.db");
    EXPECT_EQ(flat[2].original(), "/T/databases/indexeddb");
    EXPECT_EQ(flat[2].backup(), "/B/websqldbs.appdata.db");
}

TEST_F(LocalStorage, PluginPairsLiveInCachesAndBackUpToAMarkedFolder)
{
    const auto pairs = VNLLocalStorage::createBackupInfoWithCloudBackup(false);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(fs::path(pairs[0].original()), liveLocalStorage());
    EXPECT_EQ(fs::path(pairs[0].backup()), backups() / "localstorage.appdata.db");
    EXPECT_EQ(fs::path(pairs[2].original()), liveDatabases());
    EXPECT_TRUE(platform::isExcludedFromBackup(backups())) << "type local: kept out of the device backup";

    VNLLocalStorage::createBackupInfoWithCloudBackup(true);
    EXPECT_FALSE(platform::isExcludedFromBackup(backups())) << "type cloud: included again";
}

TEST_F(LocalStorage, CopyOfAMissingSourceFailsWithCodeOneAndLeavesTheDestination)
{
    const fs::path destination = documents() / "copy.db";
    writeFile(destination, "kept", 5s);
    VNLLocalStorage::Error error;
    const std::string source = (caches() / "gone.db").string();
    EXPECT_FALSE(VNLLocalStorage::copyFrom(source, destination, &error));
    EXPECT_EQ(error.domain, "kVNLLocalStorageErrorDomain");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.description, source + " file does not exist.");
    EXPECT_EQ(readAll(destination), "kept");
}

TEST_F(LocalStorage, CopyReplacesFilesAndFoldersKeepingDatesAndLeavesNoSpare)
{
    writeFile(caches() / "live.db", "new", 30s);
    writeFile(documents() / "a/b/copy.db", "old", 10s);
    ASSERT_TRUE(VNLLocalStorage::copyFrom(caches() / "live.db", documents() / "a/b/copy.db"));
    EXPECT_EQ(readAll(documents() / "a/b/copy.db"), "new");
    EXPECT_EQ(fs::last_write_time(documents() / "a/b/copy.db"), kBase + 30s);

    ASSERT_TRUE(VNLLocalStorage::copyFrom(caches() / "live.db", documents() / "fresh/parents/copy.db"))
        << "missing parent folders are made";

    writeFile(caches() / "dbs/v1/x.sqlite3", "x2", 40s);
    writeFile(documents() / "dbs/v1/x.sqlite3", "x1", 20s);
    writeFile(documents() / "dbs/v1/stale.sqlite3", "stale", 20s);
    ASSERT_TRUE(VNLLocalStorage::copyFrom(caches() / "dbs", documents() / "dbs"));
    EXPECT_EQ(snapshot(documents() / "dbs"), (std::map<std::string, std::string> { { "v1", "<v1>" }, { "v1/x.sqlite3", "x2" } }))
        << "a folder is replaced, not merged";
    EXPECT_EQ(fs::last_write_time(documents() / "dbs/v1/x.sqlite3"), kBase + 40s);
    EXPECT_TRUE(fs::is_empty(tmp())) << "the spare copy is gone";
}

TEST_F(LocalStorage, CopyFailingMidwayLeavesTheDestinationAsItWas)
{
    // A pipe cannot be copied, so the copy of the source folder stops part-way.
    writeFile(caches() / "dbs/a.sqlite3", "new a", 40s);
    writeFile(caches() / "dbs/z.sqlite3", "new z", 40s);
    makeFifo(caches() / "dbs/m.pipe");
    writeFile(documents() / "dbs/a.sqlite3", "old a", 20s);
    writeFile(documents() / "dbs/only-here.sqlite3", "old only", 20s);
    const auto before = snapshot(documents() / "dbs");

    VNLLocalStorage::Error error;
    EXPECT_FALSE(VNLLocalStorage::copyFrom(caches() / "dbs", documents() / "dbs", &error));
    EXPECT_NE(error.description.find("m.pipe"), std::string::npos) << error.description;
    EXPECT_EQ(snapshot(documents() / "dbs"), before);
    EXPECT_EQ(fs::last_write_time(documents() / "dbs/a.sqlite3"), kBase + 20s);
    EXPECT_TRUE(fs::is_empty(tmp()));

    EXPECT_FALSE(VNLLocalStorage::copyFrom(caches() / "dbs", documents() / "new/dbs"));
    EXPECT_FALSE(fs::exists(documents() / "new/dbs")) << "no half copy where nothing was";
}

TEST_F(LocalStorage, CopyWhoseDestinationCannotBeSparedTouchesNothing)
{
    writeFile(caches() / "dbs/a.sqlite3", "new a", 40s);
    writeFile(documents() / "dbs/a.sqlite3", "old a", 20s);
    makeFifo(documents() / "dbs/p.pipe");
    const auto before = snapshot(documents() / "dbs");
    EXPECT_FALSE(VNLLocalStorage::copyFrom(caches() / "dbs", documents() / "dbs"));
    EXPECT_EQ(snapshot(documents() / "dbs"), before);
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(LocalStorage, ADatabaseFileTravelsWithItsSideFiles)
{
    const std::string live = liveLocalStorage().string();
    const std::string saved = (backups() / "localstorage.appdata.db").string();
    auto& plugin = makePlugin("local");
    // The engine's latest writes sit in the write-ahead log; the database file itself is older
    // than the last copy.
    writeFile(live, "main", 10s);
    writeFile(live + "-wal", "log", 30s);
    writeFile(live + "-shm", "index", 30s);
    writeFile(saved, "old main", 20s);
    writeFile(saved + "-journal", "stale journal", 20s);
    EXPECT_TRUE(plugin.backupInfo()[0].shouldBackup());

    plugin.backup();
    EXPECT_EQ(readAll(saved), "main");
    EXPECT_EQ(readAll(saved + "-wal"), "log");
    EXPECT_EQ(readAll(saved + "-shm"), "index");
    EXPECT_FALSE(fs::exists(saved + "-journal")) << "a side file the source lacks is not left beside the copy";
    EXPECT_FALSE(plugin.backupInfo()[0].shouldBackup());

    for (const char* suffix : { "", "-wal", "-shm" })
        fs::remove(live + suffix);
    plugin.webViewDidStartLoad();
    EXPECT_EQ(readAll(live), "main");
    EXPECT_EQ(readAll(live + "-wal"), "log");
    EXPECT_EQ(fs::last_write_time(live + "-wal"), kBase + 30s);

    // A side file that cannot be copied fails the whole copy and leaves the old set in place.
    writeFile(live, "main 2", 40s);
    fs::remove(live + "-wal");
    makeFifo(live + "-wal");
    VNLLocalStorage::Error error;
    EXPECT_FALSE(VNLLocalStorage::copyFrom(live, saved, &error));
    EXPECT_NE(error.description.find("-wal"), std::string::npos) << error.description;
    EXPECT_EQ(readAll(saved), "main");
    EXPECT_EQ(readAll(saved + "-wal"), "log");
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(LocalStorage, WithoutCopiesNothingIsRestoredAndTheFirstBackupMakesThem)
{
    auto& plugin = makePlugin("local");
    writeFile(liveLocalStorage(), "ls", 10s);
    writeFile(liveMainDatabase(), "main", 10s);
    writeFile(liveDatabases() / "v1/db.sqlite3", "idb", 10s);

    EXPECT_FALSE(plugin.shouldRestore());
    plugin.webViewDidStartLoad();
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(plugin.shouldBackup());

    plugin.backup();
    EXPECT_EQ(readAll(backups() / "localstorage.appdata.db"), "ls");
    EXPECT_EQ(readAll(backups() / "websqlmain.appdata.db"), "main");
    EXPECT_EQ(readAll(backups() / "websqldbs.appdata.db/v1/db.sqlite3"), "idb");
    EXPECT_TRUE(deliveries().empty()) << "a backup without a callback reports nothing";
    EXPECT_FALSE(plugin.shouldBackup());
    EXPECT_FALSE(plugin.shouldRestore());
}

TEST_F(LocalStorage, EachPairIsReportedByTheOutcomeOfItsOwnCopy)
{
    auto& plugin = makePlugin("local");
    makeFifo(liveLocalStorage());
    fs::last_write_time(liveLocalStorage(), kBase + 10s);
    writeFile(liveMainDatabase(), "main", 10s);

    LogCapture log;
    plugin.backup(VNLInvokedUrlCommand(Json::array(), "cb7", "LocalStorage", "backup"));
    const auto lines = deliveries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("'cb7',9,\"Error in VNLLocalStorage (localStorage database) backup: Cannot copy", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "'cb7',1,\"Backed up: websql main database\",0)");
    EXPECT_TRUE(log.contains("Backed up: websql main database"));
    EXPECT_TRUE(log.contains("Error in VNLLocalStorage (localStorage database) backup: "));
    EXPECT_EQ(readAll(backups() / "websqlmain.appdata.db"), "main");
}

TEST_F(LocalStorage, NewerCopiesAreRestoredAtEveryPageLoad)
{
    auto& plugin = makePlugin("local");
    writeFile(liveLocalStorage(), "live", 10s);
    writeFile(backups() / "localstorage.appdata.db", "saved", 20s);
    writeFile(liveMainDatabase(), "live main", 30s);
    writeFile(backups() / "websqlmain.appdata.db", "saved main", 20s);

    LogCapture log;
    plugin.webViewDidStartLoad();
    EXPECT_EQ(readAll(liveLocalStorage()), "saved");
    EXPECT_EQ(readAll(liveMainDatabase()), "live main") << "an older copy stays where it is";
    EXPECT_EQ(deliveries(), std::vector<std::string> { "'',1,\"Restored: localStorage database\",0)" });
    EXPECT_TRUE(log.contains("Restored: localStorage database"));

    writeFile(backups() / "websqlmain.appdata.db", "saved main", 40s);
    bed.webView().clearEvaluated();
    plugin.restore(VNLInvokedUrlCommand(Json::array(), "r1", "LocalStorage", "restore"));
    EXPECT_EQ(deliveries(), std::vector<std::string> { "'r1',1,\"Restored: websql main database\",0)" });
    EXPECT_EQ(readAll(liveMainDatabase()), "saved main");
}

TEST_F(LocalStorage, ResignBacksUpInTheBackgroundAndTerminationAtOnce)
{
    auto& plugin = makePlugin("local");
    writeFile(liveLocalStorage(), "v1", 10s);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("UIApplicationWillResignActiveNotification");
    platform::BackgroundPool::shared().waitUntilIdle();
    EXPECT_EQ(readAll(backups() / "localstorage.appdata.db"), "v1");

    writeFile(liveLocalStorage(), "v2", 20s);
    center.post("UIApplicationWillTerminateNotification");
    EXPECT_EQ(readAll(backups() / "localstorage.appdata.db"), "v2");
    EXPECT_FALSE(plugin.shouldBackup());
}

TEST(LocalStorageExitsOnSuspend, ResignBacksUpBeforeTheNotificationReturns)
{
    test::TestBed bed("bundles/exitsonsuspend");
    auto plugin = VNLLocalStorage::create(&bed.webView(), "local");
    const fs::path live = fs::path(bed.platform().home().caches()) / "localstorage/app_localhost_0.localstorage";
    writeFile(live, "now", 10s);
    platform::NotificationCenter::defaultCenter().post("UIApplicationWillResignActiveNotification");
    EXPECT_EQ(readAll(fs::path(bed.platform().home().documents()) / "Backups/localstorage.appdata.db"), "now");

    plugin.reset();
    writeFile(live, "later", 20s);
    platform::NotificationCenter::defaultCenter().post("UIApplicationWillResignActiveNotification");
    EXPECT_EQ(readAll(fs::path(bed.platform().home().documents()) / "Backups/localstorage.appdata.db"), "now")
        << "a plugin that is gone no longer listens";
}

TEST_F(LocalStorage, PreferencesPointingOutsideTheHomeAreRepairedInTheFile)
{
    auto& defaults = bed.platform().userDefaults();
    const std::string home = bed.platform().home().root();
    caches();
    defaults.set("WebDatabaseDirectory", "/var/other-app/Library/Caches");
    defaults.set("WebKitLocalStorageDatabasePathPreferenceKey", home + "/Library/WebKit");
    defaults.set("UnrelatedKey", "kept");

    LogCapture log;
    VNLLocalStorage::verifyAndFixDatabaseLocations();
    EXPECT_TRUE(log.contains("Fix applied for database locations?: YES"));
    const auto stored = platform::PropertyList::readFile(defaults.path());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["WebDatabaseDirectory"], home + "/Library/Caches");
    EXPECT_EQ((*stored)["WebKitLocalStorageDatabasePathPreferenceKey"], home + "/Library/WebKit");
    EXPECT_EQ((*stored)["UnrelatedKey"], "kept") << "values the defaults held in memory survive";

    log.clear();
    VNLLocalStorage::verifyAndFixDatabaseLocations();
    EXPECT_TRUE(log.lines().empty()) << "nothing to repair, nothing written";
}

TEST(LocalStorageLocations, OnlyPathsInsideTheApplicationFolderAreKept)
{
    test::TemporaryFolder app;
    const std::string a = app.path();
    struct Case {
        std::string stored;
        bool changed;
    };
    const Case cases[] = {
        { a + "/Library/Caches", false },
        { a + "/Library/Caches/../WebKit", false },
        { a, false },
        { "/elsewhere/Library/Caches", true },
        { a + "2/Library/Caches", true },
        { a + "/../other/Library/Caches", true },
        { "Library/Caches", true },
    };
    for (const auto& c : cases) {
        Json preferences = { { "WebDatabaseDirectory", c.stored } };
        EXPECT_EQ(VNLLocalStorage::verifyAndFixDatabaseLocationsWithAppPlistDict(preferences, a), c.changed) << c.stored;
        EXPECT_EQ(preferences["WebDatabaseDirectory"], c.changed ? a + "/Library/WebKit" : c.stored)
            << "without a Caches folder the repair points at Library/WebKit";
    }

    std::filesystem::create_directories(a + "/Library/Caches");
    Json preferences = { { "WebKitLocalStorageDatabasePathPreferenceKey", "/x" }, { "Other", 1 } };
    EXPECT_TRUE(VNLLocalStorage::verifyAndFixDatabaseLocationsWithAppPlistDict(preferences, a));
    EXPECT_EQ(preferences, (Json { { "WebKitLocalStorageDatabasePathPreferenceKey", a + "/Library/Caches" }, { "Other", 1 } }));
    Json empty = Json::object();
    EXPECT_FALSE(VNLLocalStorage::verifyAndFixDatabaseLocationsWithAppPlistDict(empty, a));
    EXPECT_TRUE(empty.empty()) << "an absent key is not added";
}

TEST_F(LocalStorage, CloudMovesNewerOldCopiesIntoWebKitAndRemovesThem)
{
    const fs::path current = library() / "WebKit/LocalStorage";
    writeFile(current / "localstorage/app_localhost_0.localstorage", "current", 10s);
    writeFile(backups() / "localstorage.appdata.db", "old newer", 20s);
    writeFile(current / "databases/Databases.db", "current main", 30s);
    writeFile(caches() / "databases/Databases.db", "old older", 20s);

    LogCapture log;
    VNLLocalStorage::fixupDatabaseLocationsWithBackupType("cloud", "12");
    EXPECT_EQ(readAll(current / "localstorage/app_localhost_0.localstorage"), "old newer");
    EXPECT_EQ(readAll(current / "databases/Databases.db"), "current main");
    EXPECT_FALSE(fs::exists(backups() / "localstorage.appdata.db"));
    EXPECT_FALSE(fs::exists(caches() / "databases/Databases.db"));
    EXPECT_TRUE(log.contains("Restoring old webstorage backup. From: '" + (backups() / "localstorage.appdata.db").string()
                             + "' To: '" + (current / "localstorage/app_localhost_0.localstorage").string() + "'."));
    EXPECT_TRUE(log.contains("Removing old webstorage backup: '" + (caches() / "databases/Databases.db").string() + "'."));
    EXPECT_EQ(log.count("Restoring old webstorage backup."), 1u);

    const auto stored = platform::PropertyList::readFile(bed.platform().userDefaults().path());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["WebKitStoreWebDataForBackup"], true);
    EXPECT_EQ(fs::path(VNLLocalStorage::websiteDataDirectory()), current);
}

TEST_F(LocalStorage, OtherTypesMoveWebKitDataIntoCaches)
{
    const fs::path old = library() / "WebKit/LocalStorage";
    writeFile(old / "databases/indexeddb/v1/db.sqlite3", "old idb", 50s);
    writeFile(caches() / "databases/indexeddb/v1/db.sqlite3", "live idb", 10s);

    VNLLocalStorage::fixupDatabaseLocationsWithBackupType("local", "6.0");
    EXPECT_EQ(readAll(caches() / "databases/indexeddb/v1/db.sqlite3"), "old idb");
    EXPECT_FALSE(fs::exists(old / "databases/indexeddb"));
    EXPECT_FALSE(bed.platform().userDefaults().boolean("WebKitStoreWebDataForBackup"));
    EXPECT_EQ(fs::path(VNLLocalStorage::websiteDataDirectory()), caches());
}

TEST_F(LocalStorage, OldCopiesStayBelowSixAndWhenTheirRestoreFails)
{
    const fs::path old = library() / "WebKit/LocalStorage";
    writeFile(old / "databases/Databases.db", "old main", 50s);
    VNLLocalStorage::fixupDatabaseLocationsWithBackupType("local", "5.1");
    EXPECT_TRUE(fs::exists(old / "databases/Databases.db"));
    EXPECT_FALSE(bed.platform().userDefaults().object("WebKitStoreWebDataForBackup").has_value());

    writeFile(old / "databases/indexeddb/v1/db.sqlite3", "old idb", 50s);
    makeFifo(old / "databases/indexeddb/v1/lock.pipe");
    LogCapture log;
    VNLLocalStorage::fixupDatabaseLocationsWithBackupType("local", "6.1");
    EXPECT_EQ(readAll(caches() / "databases/Databases.db"), "old main");
    EXPECT_FALSE(fs::exists(old / "databases/Databases.db"));
    EXPECT_EQ(readAll(old / "databases/indexeddb/v1/db.sqlite3"), "old idb") << "the only newer data is not deleted";
    EXPECT_FALSE(fs::exists(caches() / "databases/indexeddb"));
    EXPECT_FALSE(log.contains("Removing old webstorage backup: '" + (old / "databases/indexeddb").string()));
}

} // namespace
} // namespace varnel
