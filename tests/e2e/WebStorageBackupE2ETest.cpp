// The page's local storage backed up and restored around the real WebKitGTK web view.
#include "container/VNLViewController.hpp"
#include "platform/AppHome.hpp"
#include "platform/ApplicationNotifications.hpp"
#include "platform/BackgroundPool.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "plugins/BuiltinPlugins.hpp"
#include "support/E2EBundle.hpp"
#include "support/E2EPage.hpp"
#include "support/E2EWindow.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <iterator>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using platform::RunLoop;

constexpr auto kBound = E2EPage::kBound;
constexpr const char* kSideSuffixes[] = { "", "-wal", "-shm" };

class PageContainer : public VNLViewController {
public:
    void webViewDidFinishLoad() override
    {
        VNLViewController::webViewDidFinishLoad();
        ++finishedLoads;
    }
    int finishedLoads = 0;
};

// One container with its own WebKitGTK web view (and so its own web context) in an offscreen
// window; destroying it ends the web view's use of the storage files.
class Page {
public:
    explicit Page(const std::string& webFolder)
    {
        container = std::make_unique<PageContainer>();
        container->setWebViewFactory(m_page.factory([this, webFolder] {
            auto options = E2EPage::standardOptions(webFolder, container->websiteDataDirectory());
            options.cacheDirectory = platform::Platform::current().home().caches() + "/WebKit";
            options.externalHosts = std::vector<std::string> {};
            return options;
        }));
        container->viewDidLoad();
        m_window.show(m_page.view().widget());
    }
    ~Page() { container.reset(); }

    std::string eval(const std::string& script) { return m_page.eval(script); }
    bool waitUntilReady()
    {
        return RunLoop::runUntil([&] { return container->finishedLoads >= 1; }, kBound)
            && m_page.waitFor("window.events && window.events.indexOf('deviceready') >= 0");
    }

    std::unique_ptr<PageContainer> container;

private:
    E2EWindow m_window;
    E2EPage m_page;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the text is in the database file or its side files, in UTF-8 or UTF-16 (the engine
// stores values as UTF-16 blobs).
bool databaseHolds(const fs::path& database, const std::string& asciiText)
{
    std::string utf16;
    for (char c : asciiText) {
        utf16 += c;
        utf16 += '\0';
    }
    for (const char* suffix : kSideSuffixes) {
        const std::string contents = readAll(database.string() + suffix);
        if (contents.find(asciiText) != std::string::npos || contents.find(utf16) != std::string::npos)
            return true;
    }
    return false;
}

bool anyOfDatabaseExists(const fs::path& database)
{
    for (const char* suffix : kSideSuffixes)
        if (fs::exists(database.string() + suffix))
            return true;
    return false;
}

// Whether a process has the database or one of its side files open.
bool openInAnyProcess(const fs::path& database)
{
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        for (fs::directory_iterator fd(process->path() / "fd", unreadable), fdEnd; !unreadable && fd != fdEnd;
             fd.increment(unreadable)) {
            std::error_code gone;
            const std::string target = fs::read_symlink(fd->path(), gone).string();
            if (!gone && target.rfind(database.string(), 0) == 0)
                return true;
        }
    }
    return false;
}

void removeDatabase(const fs::path& database)
{
    for (const char* suffix : kSideSuffixes)
        fs::remove(database.string() + suffix);
}

std::string uniqueValue()
{
    gchar* uuid = g_uuid_string_random();
    std::string value = std::string("kept-") + uuid;
    g_free(uuid);
    return value;
}

class WebStorageBackupE2E : public ::testing::Test {
protected:
    WebStorageBackupE2E()
        : m_folders(E2EBundle::Options { .folderPrefix = "varnel-storage-e2e",
              .settings = Json { { "BackupWebStorage", "local" } } })
        , m_platform(platform::Platform::Options { m_folders.path(), m_folders.home(), true })
    {
    }
    std::string webFolder() const { return m_folders.webFolder(); }
    fs::path liveStore() { return fs::path(m_platform.home().caches()) / "localstorage/app_localhost_0.localstorage"; }
    fs::path backupCopy() { return fs::path(m_platform.home().documents()) / "Backups/localstorage.appdata.db"; }

    // Writes the value in a first page, waits until the engine has put it in the live store,
    // lets the resign back it up, then ends that page and deletes the live store.
    void storeBackUpAndLose(const std::string& value)
    {
        {
            Page page(webFolder());
            ASSERT_TRUE(page.waitUntilReady()) << "the first page never became ready";
            EXPECT_EQ(fs::path(page.container->websiteDataDirectory()), fs::path(m_platform.home().caches()));
            ASSERT_EQ(page.eval("localStorage.setItem('note', " + Json(value).dump() + "); localStorage.getItem('note')"),
                      value);
            ASSERT_TRUE(RunLoop::runUntil([&] { return databaseHolds(liveStore(), value); }, kBound))
                << "the engine never wrote the value to " << liveStore();

            platform::NotificationCenter::defaultCenter().post(platform::kWillResignActiveNotification);
            ASSERT_TRUE(RunLoop::runUntil([&] { return databaseHolds(backupCopy(), value); }, kBound))
                << "the resign made no backup holding the value";
            platform::BackgroundPool::shared().waitUntilIdle();
        }
        // With the page's web context gone the engine closes the store (and drops what it held of
        // it in memory); only then can the files go without the engine writing them back.
        ASSERT_TRUE(RunLoop::runUntil([&] { return !openInAnyProcess(liveStore()); }, kBound))
            << "the engine still holds the live store open";
        removeDatabase(liveStore());
        ASSERT_FALSE(anyOfDatabaseExists(liveStore())) << "the live store is not gone";
    }

    // A bundle configured for local backups, and an application home.
    E2EBundle m_folders;
    platform::Platform m_platform;
};

TEST_F(WebStorageBackupE2E, AValueBackedUpAtResignComesBackAfterTheLiveStoreIsLost)
{
    const std::string value = uniqueValue();
    ASSERT_NO_FATAL_FAILURE(storeBackUpAndLose(value));

    LogCapture log;
    Page page(webFolder());
    ASSERT_TRUE(page.waitUntilReady());
    EXPECT_TRUE(log.contains("Restored: localStorage database"));
    EXPECT_EQ(page.eval("localStorage.getItem('note')"), value);
    EXPECT_TRUE(databaseHolds(liveStore(), value));
}

// The control for the test above: with the backup copy gone too, the value is lost, so the
// value read back there came from the restored file and not from anything the engine kept.
TEST_F(WebStorageBackupE2E, WithoutItsBackupTheLostValueStaysLost)
{
    const std::string value = uniqueValue();
    ASSERT_NO_FATAL_FAILURE(storeBackUpAndLose(value));
    removeDatabase(backupCopy());

    LogCapture log;
    Page page(webFolder());
    ASSERT_TRUE(page.waitUntilReady());
    EXPECT_FALSE(log.contains("Restored: localStorage database"));
    EXPECT_EQ(page.eval("String(localStorage.getItem('note'))"), "null");
}

} // namespace
} // namespace varnel
