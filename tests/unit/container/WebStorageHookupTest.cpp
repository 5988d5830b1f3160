/*
 * Checks how the container connects web storage to the backup setting. Each test combines a copied
 * basic bundle with a chosen BackupWebStorage value, a simulated device with a chosen system
 * version, and a test bed whose view has not loaded yet. The state is set up before viewDidLoad
 * runs. The tests then inspect whether the VNLLocalStorage plugin was made, the container's
 * websiteDataDirectory and the keys written to the user defaults file. readAll and writeFile let a
 * test place files with chosen modification times and read them back.
 */
#include "bridge/VNLPlugin.hpp"
#include "container/VNLLocalStorage.hpp"
#include "platform/AppHome.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PropertyList.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VNLLog.hpp"
#include "platform/sim/SimulatedDevice.hpp"
#include "support/TestBed.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;
using test::TestBed;

// The basic fixture bundle in a temporary folder, with the given backup type configured.
class BundleWithBackupType {
public:
    // Overwrites only BackupWebStorage in the copied Varnel.plist, always with a string, and
    // leaves the fixture's other keys as they are.
    explicit BundleWithBackupType(const std::string& backupType)
    {
        const fs::path fixture = test::fixturePath("bundles/basic");
        fs::copy(fixture, m_folder.path(), fs::copy_options::recursive);
        auto settings = platform::PropertyList::readFile((fixture / "Varnel.plist").string()).value();
        settings["BackupWebStorage"] = backupType;
        platform::PropertyList::writeFile((fs::path(m_folder.path()) / "Varnel.plist").string(), settings);
    }
    const std::string& path() const { return m_folder.path(); }

private:
    TemporaryFolder m_folder;
};

// A container on a device of the given system version, before its view has loaded.
struct ContainerBeforeLoad {
    // The system version is set before anything calls viewDidLoad, so the container sees it when
    // it decides on storage. The cast requires the test bed to run on a simulated device.
    ContainerBeforeLoad(const std::string& backupType, const std::string& systemVersion)
        : bundle(backupType)
        , bed(bundle.path())
    {
        dynamic_cast<platform::SimulatedDevice&>(bed.platform().device()).setSystemVersion(systemVersion);
    }
    platform::AppHome& home() { return bed.platform().home(); }
    // The plugin counts as made when a VNLLocalStorage entry is present in pluginObjects after
    // viewDidLoad.
    bool backupPluginMade() { return bed.container().pluginObjects().count("VNLLocalStorage") > 0; }

    BundleWithBackupType bundle;
    TestBed bed;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text, fs::file_time_type modified)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    // Set after writing, because writing the file would otherwise leave its time at now.
    fs::last_write_time(path, modified);
}

TEST(WebStorageHookup, TypeAndVersionDecideThePluginAndTheStorageLocation)
{
    struct Case {
        const char* type;
        const char* version;
        bool pluginMade;
        const char* dataDirectory; // below the home
        const char* storeForBackup; // the user default after the view loaded; "" for absent
    };
    // Local on version 12 makes the plugin, keeps data in Library/Caches and stores false for
    // backup. Cloud on 12 uses Library/WebKit/LocalStorage with true and makes no plugin. On 5.1
    // cloud makes the plugin, and on 5.0 and 5.1 the backup key is not written at all.
    const Case cases[] = {
        { "local", "12", true, "Library/Caches", "false" },
        { "cloud", "12", false, "Library/WebKit/LocalStorage", "true" },
        { "none", "6.0", false, "Library/Caches", "false" },
        { "cloud", "5.1", true, "Library/Caches", "" },
        { "local", "5.0", false, "Library/Caches", "" },
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.type) + " on " + c.version;
        ContainerBeforeLoad setup(c.type, c.version);
        setup.bed.container().viewDidLoad();
        EXPECT_EQ(setup.backupPluginMade(), c.pluginMade) << what;
        const fs::path expected = fs::path(setup.home().root()) / c.dataDirectory;
        EXPECT_EQ(fs::path(setup.bed.container().websiteDataDirectory()), expected) << what;

        const auto stored = platform::PropertyList::readFile(setup.bed.platform().userDefaults().path());
        ASSERT_TRUE(stored) << what;
        EXPECT_EQ(stored->value("WebKitLocalStorageDatabasePathPreferenceKey", ""), expected.string()) << what;
        EXPECT_EQ(stored->value("WebDatabaseDirectory", ""), expected.string()) << what;
        auto storeForBackup = stored->find("WebKitStoreWebDataForBackup");
        // dump() renders a stored bool as the text false or true, so comparing with the table
        // checks both that the key is present and its value.
        EXPECT_EQ(storeForBackup == stored->end() ? "" : storeForBackup->dump(), c.storeForBackup) << what;
    }
}

// The stale locations in the user defaults point outside the home. Version 5.1 logs that it
// repaired them and 5.0 does not, yet both end with the data directory in the home's Caches.
TEST(WebStorageHookup, ALocationLeftFromAnotherHomeIsRepairedBeforeTheWebViewUsesIt)
{
    for (const char* version : { "5.1", "5.0" }) {
        ContainerBeforeLoad setup("local", version);
        auto& defaults = setup.bed.platform().userDefaults();
        defaults.set("WebKitLocalStorageDatabasePathPreferenceKey", "/var/other-app/Library/Caches");
        defaults.set("WebDatabaseDirectory", "/var/other-app/Library/Caches");
        ASSERT_TRUE(defaults.synchronize());
        setup.home().caches();

        LogCapture log;
        setup.bed.container().viewDidLoad();
        const bool repairs = std::string(version) == "5.1";
        EXPECT_EQ(log.contains("Fix applied for database locations?: YES"), repairs) << version;
        EXPECT_EQ(fs::path(setup.bed.container().websiteDataDirectory()), fs::path(setup.home().caches()))
            << version << ": a location outside the home is never used";
    }
}

// With local backup, a saved copy in Documents/Backups that is newer than the live localstorage
// file is restored over it before VNLPluginResetNotification is posted. An observer of the reset
// therefore already reads the saved text.
TEST(WebStorageHookup, NewerBackupsAreBackBeforeThePluginsHearOfTheNewPage)
{
    ContainerBeforeLoad setup("local", "12");
    setup.bed.container().viewDidLoad();
    ASSERT_TRUE(setup.backupPluginMade());
    const fs::path live = fs::path(setup.home().caches()) / "localstorage/app_localhost_0.localstorage";
    const fs::path saved = fs::path(setup.home().documents()) / "Backups/localstorage.appdata.db";
    const auto now = fs::file_time_type::clock::now();
    // The live file is two hours old and the backup one hour old, so the backup is the newer of
    // the two.
    writeFile(live, "live", now - std::chrono::hours(2));
    writeFile(saved, "saved", now - std::chrono::hours(1));

    std::string seenAtReset;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        VNLPluginResetNotification, [&](const platform::Notification&) { seenAtReset = readAll(live); });
    ASSERT_TRUE(setup.bed.webView().loadPage("app://localhost/index.html"));
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(seenAtReset, "saved");
}

} // namespace
} // namespace varnel
