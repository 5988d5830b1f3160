/*
 * Checks the backup-exclusion helpers against a temporary folder. A directory is marked by a
 * CACHEDIR.TAG file inside it and a plain file by an extended attribute. Clearing a mark leaves a
 * same-named file alone when it lacks the signature line. Failed calls fill an optional reason
 * string that names the path.
 */
#include "platform/BackupExclusion.hpp"
#include "support/TestBed.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as text; if the file cannot be opened the result is empty, so the signature
// check below fails instead of throwing.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BackupExclusion, FolderGetsACacheDirectoryTagAndLosesItAgain)
{
    test::TemporaryFolder root;
    const fs::path folder = fs::path(root.path()) / "Backups";
    fs::create_directories(folder);
    const fs::path tag = folder / "CACHEDIR.TAG";

    EXPECT_FALSE(isExcludedFromBackup(folder));
    ASSERT_TRUE(setExcludedFromBackup(folder, true));
    // The second call must succeed as well, so marking an already marked folder is not an error.
    ASSERT_TRUE(setExcludedFromBackup(folder, true)) << "marking twice is harmless";
    EXPECT_TRUE(isExcludedFromBackup(folder));
    // rfind starting at position 0 can only match at the very start, so this asserts the tag
    // begins with the signature line and allows any text after it.
    EXPECT_EQ(readAll(tag).rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u);

    ASSERT_TRUE(setExcludedFromBackup(folder, false));
    EXPECT_FALSE(fs::exists(tag));
    EXPECT_FALSE(isExcludedFromBackup(folder));
}

TEST(BackupExclusion, AFileThatIsNotATagIsLeftAlone)
{
    test::TemporaryFolder root;
    const fs::path tag = fs::path(root.path()) / "CACHEDIR.TAG";
    // A user file with the tag's name but not its signature must neither count as a mark nor be
    // deleted when clearing.
    std::ofstream(tag) << "my own notes\n";
    EXPECT_FALSE(isExcludedFromBackup(root.path()));
    ASSERT_TRUE(setExcludedFromBackup(root.path(), false));
    EXPECT_EQ(readAll(tag), "my own notes\n");
}

TEST(BackupExclusion, FileGetsAnExtendedAttribute)
{
    test::TemporaryFolder root;
    const std::string file = root.path() + "/data.db";
    std::ofstream(file) << "x";

    // Clearing a mark that was never set must still report success.
    EXPECT_TRUE(setExcludedFromBackup(file, false)) << "clearing an absent mark succeeds";
    std::string whyNot;
    ASSERT_TRUE(setExcludedFromBackup(file, true, &whyNot)) << whyNot;
    EXPECT_TRUE(isExcludedFromBackup(file));
    ASSERT_TRUE(setExcludedFromBackup(file, false));
    EXPECT_FALSE(isExcludedFromBackup(file));
}

TEST(BackupExclusion, FailuresSayWhy)
{
    test::TemporaryFolder root;
    std::string whyNot;
    EXPECT_FALSE(setExcludedFromBackup(root.path() + "/missing", true, &whyNot));
    EXPECT_NE(whyNot.find("/missing does not exist"), std::string::npos) << whyNot;

    whyNot.clear();
    // /proc/version exists, so this reaches the attribute failure rather than the missing-path
    // one, and the reason must still name the path.
    EXPECT_FALSE(setExcludedFromBackup("/proc/version", true, &whyNot)) << "procfs keeps no user attributes";
    EXPECT_NE(whyNot.find("/proc/version"), std::string::npos) << whyNot;
}

} // namespace
} // namespace varnel::platform
