/*
 * Tests the entry-level actions: requesting the two roots, resolving file URIs, getting or
 * creating files and folders, parents, metadata and backup marks, removal, copy, move and folder
 * listing. Every success is compared against entry(), which fixes in one place the JSON shape
 * answered for a file or folder. LogCapture collects the log lines written during a test, so
 * refusals that log can be checked. Copy and move rules run as a parameterised matrix over one
 * fixed layout, while argument and containment checks run as plain case tables.
 */
#include "files/FileTestSupport.hpp"
#include "platform/BackupExclusion.hpp"
#include "platform/VNLLog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::FileAnswer;
using test::FileBed;

// Builds the expected answer for a path, with isFile the negation of isDirectory and name the last
// path component. For example, a path ending in /Documents/a.txt with false gives isFile true and
// name "a.txt".
Json entry(const std::string& fullPath, bool isDirectory)
{
    return Json { { "isFile", !isDirectory },
                  { "isDirectory", isDirectory },
                  { "fullPath", fullPath },
                  { "name", fs::path(fullPath).filename().string() } };
}

TEST(FileRequestFileSystem, AnswersTheRootsAndChecksTheQuota)
{
    FileBed files;
    LogCapture log;
    // Type 1 with quota 0 yields the persistent root, whose entry is docs.
    FileAnswer persistent = files.call("requestFileSystem", { 1, 0 });
    EXPECT_EQ(persistent.status, 1);
    // Comparing the serialised text pins the exact output, including the order of keys.
    EXPECT_EQ(persistent.message.dump(), (Json { { "name", "persistent" }, { "root", entry(files.docs(), true) } }).dump());
    // Type -1 is also answered as persistent.
    EXPECT_EQ(files.call("requestFileSystem", { -1, 0 }).message["name"], "persistent");
    // Type 0 yields the temporary root at tmp, and a 1024-byte quota is granted.
    FileAnswer temporary = files.call("requestFileSystem", { 0, 1024 });
    EXPECT_EQ(temporary.message["root"]["fullPath"], files.tmp());
    EXPECT_EQ(temporary.message["name"], "temporary");

    // Type 2 is refused with status 9 and code 1, and exactly one line is logged.
    FileAnswer unsupported = files.call("requestFileSystem", { 2, 0 });
    EXPECT_EQ(unsupported.status, 9);
    EXPECT_EQ(unsupported.message, 1);
    EXPECT_EQ(log.lines(), std::vector<std::string> { "iOS only supports TEMPORARY and PERSISTENT file systems" });

    // Both a quota of 1 << 62 bytes and a negative one are refused with status 6 and code 10, so
    // -1 is not taken as "no limit".
    for (Json wanted : { Json(int64_t(1) << 62), Json(-1) }) {
        FileAnswer tooMuch = files.call("requestFileSystem", { 1, wanted });
        EXPECT_EQ(tooMuch.status, 6) << wanted;
        EXPECT_EQ(tooMuch.message, 10) << wanted;
    }
}

TEST(FileResolveLocalFileSystemURI, ResolvesFileUrlsInsideTheFoldersOnly)
{
    FileBed files;
    fs::create_directories(files.doc("my dir"));
    FileBed::writeFile(files.doc("my dir/a b.txt"), "x");
    // A sibling of Documents whose name merely starts with it is not inside it.
    fs::create_directories(files.docs() + "Evil");
    FileBed::writeFile(files.docs() + "Evil/x.txt", "x");

    // A raw space and %20 resolve to the same entry, whose fullPath holds the decoded spaces.
    for (const std::string& uri : { "file://" + files.doc("my dir/a b.txt"), "file://" + files.doc("my%20dir/a%20b.txt") }) {
        FileAnswer found = files.call("resolveLocalFileSystemURI", { uri });
        EXPECT_EQ(found.status, 1) << uri;
        EXPECT_EQ(found.message, entry(files.doc("my dir/a b.txt"), false)) << uri;
    }
    EXPECT_EQ(files.call("resolveLocalFileSystemURI", { "file://" + files.doc("my%20dir") }).message,
              entry(files.doc("my dir"), true));

    struct Case {
        std::string uri;
        int status;
        int code;
    };
    // A missing file gives 6/1, a non-file scheme or non-URL gives 9/5, and both the fixture
    // outside the roots and the prefix sibling give 9/2.
    const std::vector<Case> cases {
        { "file://" + files.doc("missing.txt"), 6, 1 },
        { "http://example.com/a.txt", 9, 5 },
        { "not a url", 9, 5 },
        { "file://" + test::fixturePath("outside.txt"), 9, 2 },
        { "file://" + files.docs() + "Evil/x.txt", 9, 2 },
    };
    for (const auto& c : cases) {
        FileAnswer answer = files.call("resolveLocalFileSystemURI", { c.uri });
        EXPECT_EQ(answer.status, c.status) << c.uri;
        EXPECT_EQ(answer.message, c.code) << c.uri;
    }
}

TEST(FileGetFile, ChecksKindCreationAndExclusivity)
{
    FileBed files;
    fs::create_directories(files.doc("dir"));
    FileBed::writeFile(files.doc("file.txt"), "keep");
    struct Case {
        const char* action;
        std::string path;
        Json options;
        int status;
        Json message;
    };
    // Paths may be relative to the root or absolute. A kind mismatch gives 6/11, and create with
    // exclusive on an existing file gives 6/12. Create alone on an existing file succeeds without
    // touching it. Without create, a missing file gives 6/1, and the string "yes" is not taken as
    // true. A name with ':' gives 6/5. Create makes only the last component, so a missing chain
    // gives 6/3.
    const std::vector<Case> cases {
        { "getFile", "file.txt", nullptr, 1, entry(files.doc("file.txt"), false) },
        { "getFile", files.doc("file.txt"), Json::object(), 1, entry(files.doc("file.txt"), false) },
        { "getFile", "dir", nullptr, 6, 11 },
        { "getDirectory", "file.txt", nullptr, 6, 11 },
        { "getDirectory", "dir", nullptr, 1, entry(files.doc("dir"), true) },
        { "getFile", "file.txt", { { "create", true }, { "exclusive", true } }, 6, 12 },
        { "getFile", "file.txt", { { "create", true } }, 1, entry(files.doc("file.txt"), false) },
        { "getFile", "missing.txt", nullptr, 6, 1 },
        { "getFile", "missing.txt", { { "create", "yes" } }, 6, 1 },
        { "getFile", "a:b.txt", { { "create", true } }, 6, 5 },
        { "getDirectory", "no/such/deep", { { "create", true } }, 6, 3 },
    };
    for (const auto& c : cases) {
        // Options are appended only when given, so null-option cases exercise the two-argument
        // form.
        Json arguments { files.docs(), c.path };
        if (!c.options.is_null())
            arguments.push_back(c.options);
        FileAnswer answer = files.call(c.action, arguments);
        EXPECT_EQ(answer.status, c.status) << c.action << " " << c.path;
        EXPECT_EQ(answer.message, c.message) << c.action << " " << c.path;
    }
    EXPECT_EQ(FileBed::readFile(files.doc("file.txt")), "keep") << "create on an existing file keeps it";
    EXPECT_FALSE(fs::exists(files.doc("a:b.txt")));
    EXPECT_FALSE(fs::exists(files.doc("no")));
}

TEST(FileGetFile, CreatesEmptyFilesAndFolders)
{
    FileBed files;
    // Numeric 1 is accepted for create and exclusive, unlike the string "yes" above, and the new
    // file is empty.
    FileAnswer file = files.call("getFile", { files.tmp(), "new.txt", { { "create", 1 }, { "exclusive", 1 } } });
    EXPECT_EQ(file.message, entry(files.tmp() + "/new.txt", false));
    EXPECT_TRUE(fs::is_regular_file(files.tmp() + "/new.txt"));
    EXPECT_EQ(fs::file_size(files.tmp() + "/new.txt"), 0u);

    FileAnswer folder = files.call("getDirectory", { files.docs(), "sub", { { "create", true } } });
    EXPECT_EQ(folder.message, entry(files.doc("sub"), true));
    EXPECT_TRUE(fs::is_directory(files.doc("sub")));
    // A folder just created can serve as the root for the next call.
    FileAnswer nested = files.call("getDirectory", { files.doc("sub"), "inner", { { "create", true } } });
    EXPECT_EQ(nested.message, entry(files.doc("sub/inner"), true));
    EXPECT_TRUE(fs::is_directory(files.doc("sub/inner")));
}

TEST(FileGetParent, RootsAreTheirOwnParents)
{
    FileBed files;
    fs::create_directories(files.doc("a/b"));
    // Each root answers itself as its own parent rather than the folder above it.
    EXPECT_EQ(files.call("getParent", { files.docs() }).message, entry(files.docs(), true));
    EXPECT_EQ(files.call("getParent", { files.tmp() }).message, entry(files.tmp(), true));
    EXPECT_EQ(files.call("getParent", { files.doc("a/b") }).message, entry(files.doc("a"), true));
    // The parent folder of this path does not exist, so it is refused with 6/1 rather than
    // answered.
    FileAnswer missing = files.call("getParent", { files.doc("gone/x") });
    EXPECT_EQ(missing.status, 6);
    EXPECT_EQ(missing.message, 1);
}

TEST(FileGetMetadata, AnswersTheModificationTime)
{
    FileBed files;
    LogCapture log;
    FileBed::writeFile(files.doc("a.txt"), "x");
    struct stat info;
    ASSERT_EQ(::stat(files.doc("a.txt").c_str(), &info), 0);
    FileAnswer found = files.call("getMetadata", { files.doc("a.txt") });
    EXPECT_EQ(found.status, 1);
    // The answer is in milliseconds with sub-second precision; for example, tv_sec 1000 and
    // tv_nsec 500000000 give 1000500. The 1.0 tolerance absorbs rounding.
    EXPECT_NEAR(found.message.get<double>(), info.st_mtim.tv_sec * 1000.0 + info.st_mtim.tv_nsec / 1e6, 1.0);

    FileAnswer missing = files.call("getMetadata", { files.doc("missing") });
    EXPECT_EQ(missing.status, 9);
    EXPECT_EQ(missing.message, 1);
    // A failure logs exactly one line, beginning with the fixed prefix checked next.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error getting metadata: ", 0), 0u);
}

TEST(FileSetMetadata, MarksAndUnmarksFilesAndFoldersForBackup)
{
    FileBed files;
    FileBed::writeFile(files.doc("a.txt"), "x");
    fs::create_directories(files.doc("dir"));
    const std::string key = "com.apple.MobileBackup";

    // A truthy number marks a regular file by setting the extended attribute named by
    // kBackupExclusionAttribute, which getxattr must find non-empty.
    EXPECT_EQ(files.call("setMetadata", { files.doc("a.txt"), { { key, 1 } } }).status, 1);
    char value[16] = {};
    EXPECT_GT(::getxattr(files.doc("a.txt").c_str(), platform::kBackupExclusionAttribute, value, sizeof value), 0);
    EXPECT_EQ(files.call("setMetadata", { files.doc("a.txt"), { { key, false } } }).status, 1);
    EXPECT_FALSE(platform::isExcludedFromBackup(files.doc("a.txt")));

    // A folder is marked with a CACHEDIR.TAG file inside it, whose first line must start with the
    // standard signature, and clearing the mark removes that file.
    EXPECT_EQ(files.call("setMetadata", { files.doc("dir"), { { key, true } } }).status, 1);
    EXPECT_EQ(FileBed::readFile(files.doc("dir/CACHEDIR.TAG")).rfind("Signature: 8a477f597d28d172789f06886806bc55", 0), 0u);
    EXPECT_TRUE(platform::isExcludedFromBackup(files.doc("dir")));
    EXPECT_EQ(files.call("setMetadata", { files.doc("dir"), { { key, 0 } } }).status, 1);
    EXPECT_FALSE(fs::exists(files.doc("dir/CACHEDIR.TAG")));

    // A string value, an empty object and null are all refused with status 9 and a null message,
    // as is a missing path.
    for (const Json& metadata : { Json { { key, "yes" } }, Json::object(), Json(nullptr) }) {
        FileAnswer refused = files.call("setMetadata", { files.doc("a.txt"), metadata });
        EXPECT_EQ(refused.status, 9) << metadata;
        EXPECT_TRUE(refused.message.is_null()) << metadata;
    }
    FileAnswer missing = files.call("setMetadata", { files.doc("missing"), { { key, true } } });
    EXPECT_EQ(missing.status, 9);
    EXPECT_TRUE(missing.message.is_null());
}

TEST(FileRemove, KeepsRootsAndNonEmptyFolders)
{
    FileBed files;
    fs::create_directories(files.doc("full/inner"));
    FileBed::writeFile(files.doc("full/inner/a.txt"), "x");
    fs::create_directories(files.doc("empty"));
    FileBed::writeFile(files.doc("a.txt"), "x");

    struct Case {
        const char* action;
        std::string path;
        int status;
        Json message;
    };
    // The refusals run first while the folders still hold content. A non-empty folder gives 6/9
    // and a missing path 6/1. Either root, however it is spelled (trailing slash, "/." or
    // "full/.."), gives 6/6 for both actions. The last three succeed and must leave docs existing
    // but empty.
    const std::vector<Case> cases {
        { "remove", files.doc("full"), 6, 9 },
        { "remove", files.doc("missing"), 6, 1 },
        { "remove", files.docs(), 6, 6 },
        { "remove", files.tmp(), 6, 6 },
        { "remove", files.docs() + "/", 6, 6 },
        { "remove", files.docs() + "/.", 6, 6 },
        { "removeRecursively", files.doc("full/.."), 6, 6 },
        { "removeRecursively", files.tmp(), 6, 6 },
        { "removeRecursively", files.doc("missing"), 6, 1 },
        { "remove", files.doc("empty"), 1, nullptr },
        { "remove", files.doc("a.txt"), 1, nullptr },
        { "removeRecursively", files.doc("full"), 1, nullptr },
    };
    for (const auto& c : cases) {
        FileAnswer answer = files.call(c.action, { c.path });
        EXPECT_EQ(answer.status, c.status) << c.action << " " << c.path;
        EXPECT_EQ(answer.message, c.message) << c.action << " " << c.path;
    }
    EXPECT_TRUE(fs::is_directory(files.docs()));
    EXPECT_TRUE(fs::is_empty(files.docs()));
}

// Each case starts from: Documents/src.txt ("source"), Documents/srcdir/f.txt, and a target
// folder Documents/to holding file.txt ("old"), emptydir/ and fulldir/x.txt.
struct CopyMoveCase {
    // Either "copyTo" or "moveTo".
    const char* action;
    // A name under Documents; "srcdir" marks a folder source, and "missing" names nothing.
    const char* source;
    // The name given to the result inside Documents/to.
    const char* newName;
    int status;
    int code; // 0 for success
};

// Supplies one CopyMoveCase per instance through GetParam.
class FileCopyMove : public testing::TestWithParam<CopyMoveCase> { };

TEST_P(FileCopyMove, FollowsTheTargetMatrix)
{
    const CopyMoveCase& c = GetParam();
    FileBed files;
    FileBed::writeFile(files.doc("src.txt"), "source");
    fs::create_directories(files.doc("srcdir"));
    FileBed::writeFile(files.doc("srcdir/f.txt"), "inner");
    fs::create_directories(files.doc("to/emptydir"));
    fs::create_directories(files.doc("to/fulldir"));
    FileBed::writeFile(files.doc("to/fulldir/x.txt"), "x");
    FileBed::writeFile(files.doc("to/file.txt"), "old");

    const bool isCopy = std::string(c.action) == "copyTo";
    const bool sourceIsDir = std::string(c.source) == "srcdir";
    // The target folder is always Documents/to, with the case's new name.
    FileAnswer answer = files.call(c.action, { files.doc(c.source), files.doc("to"), c.newName });
    EXPECT_EQ(answer.status, c.status);
    const fs::path target = files.doc(std::string("to/") + c.newName);
    // On any refusal the source must remain (unless it never existed) and the target folder's
    // contents must be unchanged.
    if (c.code != 0) {
        EXPECT_EQ(answer.message, c.code);
        EXPECT_EQ(fs::exists(files.doc(c.source)), std::string(c.source) != "missing") << "nothing moved";
        EXPECT_EQ(FileBed::readFile(files.doc("to/file.txt")), "old");
        EXPECT_TRUE(fs::exists(files.doc("to/fulldir/x.txt")));
        return;
    }
    EXPECT_EQ(answer.message, entry(target.string(), sourceIsDir));
    // A move removes the source and a copy keeps it.
    EXPECT_EQ(fs::exists(files.doc(c.source)), isCopy);
    if (sourceIsDir)
        EXPECT_EQ(FileBed::readFile(target / "f.txt"), "inner");
    else
        EXPECT_EQ(FileBed::readFile(target), "source");
    // A leading dot is the only name pattern checked, so any staging entry in the target folder
    // must start with '.' for this to catch it.
    for (const auto& item : fs::directory_iterator(files.doc("to")))
        EXPECT_NE(item.path().filename().string()[0], '.') << "no staging folder is left behind";
}

// A move replaces an existing file with a file and an empty folder with a folder. It refuses a
// file onto a folder, or a folder onto a non-empty folder or a file, with code 9. A copy refuses
// any existing target with 12, except a folder onto a file, which gets 9. A ':' in the name gives
// 5 and a missing source gives 1.
INSTANTIATE_TEST_SUITE_P(FileTargets, FileCopyMove,
                         testing::Values(CopyMoveCase { "moveTo", "src.txt", "file.txt", 1, 0 },
                                         CopyMoveCase { "moveTo", "src.txt", "new.txt", 1, 0 },
                                         CopyMoveCase { "moveTo", "src.txt", "emptydir", 6, 9 },
                                         CopyMoveCase { "moveTo", "srcdir", "emptydir", 1, 0 },
                                         CopyMoveCase { "moveTo", "srcdir", "fulldir", 6, 9 },
                                         CopyMoveCase { "moveTo", "srcdir", "file.txt", 6, 9 },
                                         CopyMoveCase { "moveTo", "srcdir", "newdir", 1, 0 },
                                         CopyMoveCase { "copyTo", "src.txt", "file.txt", 6, 12 },
                                         CopyMoveCase { "copyTo", "src.txt", "emptydir", 6, 12 },
                                         CopyMoveCase { "copyTo", "src.txt", "new.txt", 1, 0 },
                                         CopyMoveCase { "copyTo", "srcdir", "emptydir", 6, 12 },
                                         CopyMoveCase { "copyTo", "srcdir", "file.txt", 6, 9 },
                                         CopyMoveCase { "copyTo", "srcdir", "newdir", 1, 0 },
                                         CopyMoveCase { "copyTo", "src.txt", "a:b", 6, 5 },
                                         CopyMoveCase { "moveTo", "missing", "x", 6, 1 }));

TEST(FileCopyMoveChecks, RefusesCopiesIntoThemselvesAndBadArguments)
{
    FileBed files;
    fs::create_directories(files.doc("d"));
    FileBed::writeFile(files.doc("d/f.txt"), "x");
    fs::create_directories(files.doc("dc"));

    struct Case {
        const char* action;
        Json arguments;
        int code;
    };
    // Copying or moving a folder into itself, or onto its own path, gives code 9, including a move
    // with no new name that keeps the same place. A missing or null target folder gives 1, and
    // moving a root gives 6.
    const std::vector<Case> cases {
        { "copyTo", { files.doc("d"), files.doc("d"), "e" }, 9 },
        { "moveTo", { files.doc("d"), files.doc("d"), "e" }, 9 },
        { "copyTo", { files.doc("d"), files.docs(), "d" }, 9 },
        { "moveTo", { files.doc("d/f.txt"), files.doc("d") }, 9 },
        { "copyTo", { files.doc("d"), nullptr, "e" }, 1 },
        { "copyTo", { files.doc("d") }, 1 },
        { "copyTo", { files.doc("d"), files.doc("nowhere"), "e" }, 1 },
        { "moveTo", { files.docs(), files.tmp(), "moved" }, 6 },
    };
    for (const auto& c : cases) {
        FileAnswer answer = files.call(c.action, c.arguments);
        EXPECT_EQ(answer.status, 6) << c.action << " " << c.arguments;
        EXPECT_EQ(answer.message, c.code) << c.action << " " << c.arguments;
    }
    EXPECT_TRUE(fs::exists(files.doc("d/f.txt")));
    EXPECT_FALSE(fs::exists(files.doc("d/e")));

    // A folder whose name only starts with the source's is not inside it.
    FileAnswer sibling = files.call("copyTo", { files.doc("d"), files.doc("dc"), nullptr });
    EXPECT_EQ(sibling.status, 1);
    EXPECT_EQ(sibling.message, entry(files.doc("dc/d"), true));
    EXPECT_EQ(FileBed::readFile(files.doc("dc/d/f.txt")), "x");

    // A move from docs into tmp succeeds and carries the folder's contents across.
    FileAnswer acrossRoots = files.call("moveTo", { files.doc("d"), files.tmp(), nullptr });
    EXPECT_EQ(acrossRoots.message, entry(files.tmp() + "/d", true));
    EXPECT_EQ(FileBed::readFile(files.tmp() + "/d/f.txt"), "x");
}

TEST(FileReadEntries, ListsNamesWithTheirKinds)
{
    FileBed files;
    fs::create_directories(files.doc("dir/sub"));
    FileBed::writeFile(files.doc("dir/a.txt"), "x");
    fs::create_directories(files.doc("empty"));

    FileAnswer listed = files.call("readEntries", { files.doc("dir") });
    EXPECT_EQ(listed.status, 1);
    ASSERT_TRUE(listed.message.is_array());
    // Entries are keyed by name so the test does not depend on listing order.
    std::map<std::string, Json> byName;
    for (const auto& item : listed.message)
        byName[item["name"]] = item;
    EXPECT_EQ(byName.size(), 2u);
    EXPECT_EQ(byName["sub"], entry(files.doc("dir/sub"), true));
    EXPECT_EQ(byName["a.txt"], entry(files.doc("dir/a.txt"), false));

    // An empty folder lists as an empty array, while a missing path or a regular file is refused
    // with 6/1.
    EXPECT_EQ(files.call("readEntries", { files.doc("empty") }).message, Json::array());
    for (const std::string& path : { files.doc("missing"), files.doc("dir/a.txt") }) {
        FileAnswer failed = files.call("readEntries", { path });
        EXPECT_EQ(failed.status, 6) << path;
        EXPECT_EQ(failed.message, 1) << path;
    }
}

} // namespace
} // namespace varnel
