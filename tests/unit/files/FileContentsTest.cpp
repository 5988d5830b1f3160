/*
 * Tests the file-contents actions (metadata, write, truncate, the two read forms, the existence
 * checks and free space) through a FileBed. A FileBed provides a private folder through doc() and
 * docs() and runs an action by name, returning a FileAnswer with a numeric status and a JSON
 * message. Each test builds its own FileBed, lays out files with writeFile or std::filesystem, and
 * makes one call per case. It then checks both the answer and the bytes left on disk. Refusals are
 * told apart only by status plus message code, so every expectation pins both numbers.
 */
#include "files/FileTestSupport.hpp"
#include "platform/BackupExclusion.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::FileAnswer;
using test::FileBed;

TEST(FileGetFileMetadata, DescribesFilesOnly)
{
    FileBed files;
    FileBed::writeFile(files.doc("a.txt"), "hello");
    FileAnswer found = files.call("getFileMetadata", { files.doc("a.txt") });
    EXPECT_EQ(found.status, 1);
    // Collecting the keys into a vector pins both the set of keys and the order in which items()
    // yields them, so adding, dropping or reordering a field fails here.
    std::vector<std::string> keys;
    for (const auto& item : found.message.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "size", "fullPath", "type", "name", "lastModifiedDate" }));
    // "hello" is five bytes, so size counts bytes in the file.
    EXPECT_EQ(found.message["size"], 5);
    EXPECT_EQ(found.message["fullPath"], files.doc("a.txt"));
    // The type stays empty here even for a .txt name, unlike readAsDataURL below, which maps
    // extensions to MIME types.
    EXPECT_EQ(found.message["type"], "");
    EXPECT_EQ(found.message["name"], "a.txt");
    // The bound holds only for milliseconds since the epoch; a value in seconds would be about a
    // thousand times too small to pass.
    EXPECT_GT(found.message["lastModifiedDate"].get<double>(), 1.6e12);

    fs::create_directories(files.doc("dir"));
    // A folder and a missing path get the same status 6 with code 1, so only regular files are
    // described.
    for (const std::string& path : { files.doc("dir"), files.doc("missing") }) {
        FileAnswer refused = files.call("getFileMetadata", { path });
        EXPECT_EQ(refused.status, 6) << path;
        EXPECT_EQ(refused.message, 1) << path;
    }
    // Both an empty argument array and a null path give status 4 with a null message, which
    // differs from the not-found answer above.
    for (const Json& arguments : { Json::array(), Json { nullptr } }) {
        FileAnswer noPath = files.call("getFileMetadata", arguments);
        EXPECT_EQ(noPath.status, 4);
        EXPECT_TRUE(noPath.message.is_null());
    }
}

TEST(FileWrite, KeepsTheBytesBeforeThePositionAndDropsTheRest)
{
    FileBed files;
    const std::string path = files.doc("w.txt");
    // The file does not exist yet, so position 0 creates it; the message is the count of bytes
    // written.
    FileAnswer first = files.call("write", { path, "abc", 0 });
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.message, 3);
    EXPECT_EQ(FileBed::readFile(path), "abc");

    // Over "abc", writing "de" at 1 keeps only byte 0 ("a") and then appends "de", giving "ade"
    // with the old tail gone.
    FileAnswer second = files.call("write", { path, "de", 1 });
    EXPECT_EQ(second.message, 2);
    EXPECT_EQ(FileBed::readFile(path), "ade");

    // Position 3 is exactly the current length, so the two bytes are appended and the file becomes
    // five bytes long.
    FileAnswer multibyte = files.call("write", { path, "\xC3\xBC", 3 });
    EXPECT_EQ(multibyte.message, 2) << "bytes, not characters";
    EXPECT_EQ(FileBed::readFile(path), "ade\xC3\xBC");

    // Position 7 lies two bytes past the five-byte end; bytes 5 and 6 come back as zeros and "z"
    // lands at 7, for eight bytes in all.
    FileAnswer pastTheEnd = files.call("write", { path, "z", 7 });
    EXPECT_EQ(pastTheEnd.message, 1);
    EXPECT_EQ(FileBed::readFile(path), std::string("ade\xC3\xBC\0\0z", 8));

    // Empty data is refused with status 9 and code 9, yet the check below shows the cut to two
    // bytes has already happened.
    FileAnswer empty = files.call("write", { path, "", 2 });
    EXPECT_EQ(empty.status, 9);
    EXPECT_EQ(empty.message, 9);
    EXPECT_EQ(FileBed::readFile(path), "ad") << "the file is still cut at the position";

    // Listing the whole folder, not just looking at w.txt, catches any leftover written beside the
    // target.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(files.docs()))
        names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "w.txt" }) << "no temporary file is left";
}

// Mode 0600 and the backup mark are set before the write, so a write that lost either one would
// show in the last two checks.
TEST(FileWrite, KeepsPermissionsAndTheBackupMark)
{
    FileBed files;
    const std::string path = files.doc("kept.txt");
    FileBed::writeFile(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(platform::setExcludedFromBackup(path, true));
    EXPECT_EQ(files.call("write", { path, "new", 0 }).message, 3);
    EXPECT_EQ(FileBed::readFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(platform::isExcludedFromBackup(path));
}

// All four refusals below share status 9, and afterwards the original bytes and the single folder
// entry must both be intact.
TEST(FileWrite, FailuresLeaveTheOldFileWhole)
{
    FileBed files;
    const std::string path = files.doc("w.txt");
    FileBed::writeFile(path, "precious");
    struct Case {
        Json arguments;
        int code;
    };
    // A null path gives code 1. A negative position, a missing parent folder and a path naming a
    // folder all give code 9.
    const std::vector<Case> cases {
        { { nullptr, "x", 0 }, 1 },
        { { path, "x", -1 }, 9 },
        { { files.doc("nofolder/w.txt"), "x", 0 }, 9 },
        { { files.docs(), "x", 0 }, 9 },
    };
    for (const auto& c : cases) {
        FileAnswer answer = files.call("write", c.arguments);
        EXPECT_EQ(answer.status, 9) << c.arguments;
        EXPECT_EQ(answer.message, c.code) << c.arguments;
    }
    EXPECT_EQ(FileBed::readFile(path), "precious");
    // Exactly one entry means no failed case left a partial or staging file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.docs()), fs::directory_iterator()), 1);
}

TEST(FileTruncate, CutsExistingFilesOnly)
{
    FileBed files;
    FileBed::writeFile(files.doc("t.txt"), "abcdef");
    // The message is the new length, and the content keeps the first two bytes.
    FileAnswer cut = files.call("truncate", { files.doc("t.txt"), 2 });
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.message, 2);
    EXPECT_EQ(FileBed::readFile(files.doc("t.txt")), "ab");

    // A missing file answers success with length 0 and is not created by the call.
    FileAnswer missing = files.call("truncate", { files.doc("missing.txt"), 2 });
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.message, 0);
    EXPECT_FALSE(fs::exists(files.doc("missing.txt")));

    // 5 << 32 is 21474836480 bytes, so a length narrowed to 32 bits anywhere would leave a
    // different size on disk.
    const int64_t beyond32Bits = int64_t(5) << 32;
    FileAnswer large = files.call("truncate", { files.doc("t.txt"), beyond32Bits });
    EXPECT_EQ(large.message, beyond32Bits);
    EXPECT_EQ(fs::file_size(files.doc("t.txt")), static_cast<uintmax_t>(beyond32Bits));
}

TEST(FileReadAsText, AnswersTheTextPercentEscaped)
{
    FileBed files;
    // The text mixes spaces, a percent sign, quotes, angle brackets, a two-byte UTF-8 character, a
    // newline and URL delimiters, so the escaping must handle each kind.
    const std::string text = "a b 100% \"q\" <\xC3\xBC>\n#?&";
    FileBed::writeFile(files.doc("t.txt"), text);
    FileBed::writeFile(files.doc("blank.txt"), "a b");
    FileBed::writeFile(files.doc("empty.txt"), "");

    // The explicit encoding and start offset are accepted, and a space is escaped as %20 rather
    // than "+".
    EXPECT_EQ(files.call("readAsText", { files.doc("blank.txt"), "UTF-8", 0 }).message, "a%20b");
    FileAnswer escaped = files.call("readAsText", { files.doc("t.txt") });
    EXPECT_EQ(escaped.status, 1);
    // The escaped form is unescaped with GLib and compared with the original, which checks the
    // round trip without fixing how each character is escaped; the result must be freed with
    // g_free.
    gchar* decoded = g_uri_unescape_string(escaped.message.get<std::string>().c_str(), nullptr);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(decoded), text);
    g_free(decoded);
    EXPECT_EQ(files.call("readAsText", { files.doc("empty.txt") }).message, "");

    FileAnswer missing = files.call("readAsText", { files.doc("missing.txt") });
    EXPECT_EQ(missing.status, 6);
    EXPECT_EQ(missing.message, 1);

    // Bytes that are not valid UTF-8 are refused with status 6 and code 5 rather than returned.
    FileBed::writeFile(files.doc("binary.bin"), "\xFF\xFE\x80");
    FileAnswer binary = files.call("readAsText", { files.doc("binary.bin") });
    EXPECT_EQ(binary.status, 6);
    EXPECT_EQ(binary.message, 5);
}

// The file length is 1 << 42 bytes (4 TiB), so reading it whole cannot fit in memory.
TEST(FileReadAsText, RefusesFilesLargerThanMemory)
{
    FileBed files;
    const std::string path = files.doc("huge.log");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: takes no disk space, but far more than this machine's memory.
    const bool sized = ::ftruncate(fd, off_t(1) << 42) == 0;
    ::close(fd);
    if (!sized)
        GTEST_SKIP() << "the file system refuses a sparse 4 TiB file";
    // Both read forms refuse with code 4, though readAsText uses status 6 and readAsDataURL status
    // 9.
    FileAnswer text = files.call("readAsText", { path });
    EXPECT_EQ(text.status, 6);
    EXPECT_EQ(text.message, 4);
    FileAnswer url = files.call("readAsDataURL", { path });
    EXPECT_EQ(url.status, 9);
    EXPECT_EQ(url.message, 4);
}

TEST(FileReadAsDataURL, EncodesWithTheMimeType)
{
    FileBed files;
    FileBed::writeFile(files.doc("a.png"), "abc");
    FileBed::writeFile(files.doc("b.txt"), "");
    FileBed::writeFile(files.doc("c.wavx"), "ab");
    FileBed::writeFile(files.doc("d.m4a"), "a");

    struct Case {
        Json arguments;
        int status;
        Json message;
    };
    // Base64 of "abc" has no padding, "ab" gets one "=" and "a" gets two, while an empty file
    // gives an empty payload after the comma. A missing .png gives code 1, but a missing file with
    // an unknown or absent extension gives code 5, so the type lookup is decided before existence.
    // No path at all gives code 8.
    const std::vector<Case> cases {
        { { files.doc("a.png") }, 1, "data:image/png;base64,YWJj" },
        { { files.doc("b.txt") }, 1, "data:text/plain;base64," },
        { { files.doc("c.wavx") }, 1, "data:audio/wav;base64,YWI=" },
        { { files.doc("d.m4a") }, 1, "data:audio/mp4;base64,YQ==" },
        { { files.doc("missing.png") }, 9, 1 },
        { { files.doc("missing.nosuchextension") }, 9, 5 },
        { { files.doc("noextension") }, 9, 5 },
        { Json::array(), 9, 8 },
        { { nullptr }, 9, 8 },
    };
    for (const auto& c : cases) {
        FileAnswer answer = files.call("readAsDataURL", c.arguments);
        EXPECT_EQ(answer.status, c.status) << c.arguments;
        EXPECT_EQ(answer.message, c.message) << c.arguments;
    }
}

TEST(FileExistence, TellsFilesAndFoldersApart)
{
    FileBed files;
    FileBed::writeFile(files.doc("a.txt"), "x");
    fs::create_directories(files.doc("dir"));
    struct Case {
        const char* action;
        std::string path;
        int expected;
    };
    // testFileExists answers 1 for a folder as well as a file, while testDirectoryExists answers 1
    // only for a folder; a missing path gives 0 from both, always with status 1.
    const std::vector<Case> cases {
        { "testFileExists", files.doc("a.txt"), 1 },       { "testFileExists", files.doc("dir"), 1 },
        { "testFileExists", files.doc("missing"), 0 },     { "testDirectoryExists", files.doc("dir"), 1 },
        { "testDirectoryExists", files.doc("a.txt"), 0 },  { "testDirectoryExists", files.doc("missing"), 0 },
    };
    for (const auto& c : cases) {
        FileAnswer answer = files.call(c.action, { c.path });
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.message, c.expected) << c.action << " " << c.path;
    }
}

TEST(FileGetFreeDiskSpace, AnswersTheFreeBytesAsDecimalText)
{
    FileBed files;
    FileAnswer answer = files.call("getFreeDiskSpace", Json::array());
    EXPECT_EQ(answer.status, 1);
    const std::string text = answer.message.get<std::string>();
    ASSERT_FALSE(text.empty());
    // The count comes back as a string of decimal digits only, with no sign, separators or
    // exponent.
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    struct statvfs info;
    ASSERT_EQ(::statvfs(files.docs().c_str(), &info), 0);
    // The filesystem's total capacity, f_blocks times f_frsize, is an upper bound that any
    // free-byte count must respect.
    const uint64_t total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    EXPECT_GT(std::stoull(text), 0u);
    EXPECT_LE(std::stoull(text), total);
}

} // namespace
} // namespace varnel
