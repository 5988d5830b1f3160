#include "container/VNLBackupInfo.hpp"
#include "support/TestBed.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::file_time_type kBase = fs::file_time_type::clock::now() - 24h;

void writeFile(const fs::path& path, std::optional<std::chrono::seconds> age)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << path.filename().string();
    if (age)
        fs::last_write_time(path, kBase + *age);
}

void setTime(const fs::path& path, std::chrono::seconds offset)
{
    fs::last_write_time(path, kBase + offset);
}

TEST(BackupInfo, FileIsNewerThanFileComparesModificationDates)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> a;
        std::optional<std::chrono::seconds> b;
        bool newer;
    };
    const Case cases[] = {
        { "neither exists", std::nullopt, std::nullopt, false },
        { "only a exists", 0s, std::nullopt, true },
        { "only b exists", std::nullopt, 0s, false },
        { "a later", 10s, 5s, true },
        { "a earlier", 5s, 10s, false },
        { "same date", 7s, 7s, false },
    };
    for (const auto& c : cases) {
        test::TemporaryFolder root;
        const fs::path a = fs::path(root.path()) / "a";
        const fs::path b = fs::path(root.path()) / "b";
        if (c.a)
            writeFile(a, c.a);
        if (c.b)
            writeFile(b, c.b);
        EXPECT_EQ(VNLBackupInfo::fileIsNewerThanFile(a, b), c.newer) << c.name;
    }
}

// A live databases folder and its copy, every item dated explicitly.
class FolderPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const fs::path& top : { live, copy }) {
            writeFile(top / "v1/origin/IndexedDB.sqlite3", top == live ? 10s : 20s);
            writeFile(top / "v1/origin/IndexedDB.sqlite3-wal", top == live ? 10s : 20s);
            setTime(top / "v1/origin", top == live ? 10s : 20s);
            setTime(top / "v1", top == live ? 10s : 20s);
        }
    }

    test::TemporaryFolder root;
    fs::path live = fs::path(root.path()) / "live";
    fs::path copy = fs::path(root.path()) / "copy";
    VNLBackupInfo pair { live, copy, "websql databases" };
};

TEST_F(FolderPair, EverythingOlderThanItsCopyNeedsNoBackupButARestore)
{
    EXPECT_FALSE(pair.shouldBackup());
    EXPECT_TRUE(pair.shouldRestore());
}

TEST_F(FolderPair, OneNewerFileDeepInsideNeedsABackup)
{
    setTime(live / "v1/origin/IndexedDB.sqlite3-wal", 30s);
    EXPECT_TRUE(pair.shouldBackup());
}

TEST_F(FolderPair, AFileTheCopyLacksNeedsABackup)
{
    writeFile(live / "v1/origin/new.sqlite3", 1s);
    setTime(live / "v1/origin", 10s);
    EXPECT_TRUE(pair.shouldBackup());
}

TEST_F(FolderPair, AMissingLiveFolderNeedsNoBackup)
{
    fs::remove_all(live);
    EXPECT_FALSE(pair.shouldBackup());
    EXPECT_TRUE(pair.shouldRestore());
}

TEST_F(FolderPair, AFolderAgainstAFileComparesTheirOwnDates)
{
    fs::remove_all(copy);
    writeFile(copy, 5s);
    setTime(live, 6s);
    EXPECT_TRUE(VNLBackupInfo::itemIsNewerThanItem(live, copy));
    setTime(live, 4s);
    EXPECT_FALSE(VNLBackupInfo::itemIsNewerThanItem(live, copy));
}

} // namespace
} // namespace varnel
