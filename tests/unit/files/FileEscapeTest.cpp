/*
 * Checks that no file action reaches outside the test's own folders, whether by "..", absolute
 * paths, symbolic links or percent-encoded file URIs. It also checks that links and dots which
 * stay inside are still followed. snapshot records every entry under a folder as a map from
 * relative path to contents. A test takes snapshots before a batch of calls and compares them
 * afterwards, so any write, removal or creation shows up as a difference.
 */
#include "files/FileTestSupport.hpp"

#include <gtest/gtest.h>
#include <map>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::FileAnswer;
using test::FileBed;

// Every file and its contents under a folder, symbolic links listed by their targets.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // Keys are relative to the folder, so two snapshots of the same folder compare equal whatever
    // its absolute location.
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            // A link is stored by its target text and not descended into, so a link pointing
            // outside never pulls the outside tree into an inside snapshot.
            items[relative] = "-> " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else {
            // Anything that is neither a link nor a regular file is stored as "<dir>".
            items[relative] = it->is_regular_file() ? FileBed::readFile(it->path()) : "<dir>";
        }
    }
    return items;
}

TEST(FileEscapes, PathsLeavingTheFoldersAreRefusedAndTouchNothing)
{
    FileBed files;
    const std::string outside = files.outside();
    FileBed::writeFile(outside + "/victim.txt", "keep");
    fs::create_directories(outside + "/folder");
    FileBed::writeFile(outside + "/folder/inner.txt", "keep too");
    fs::create_directories(files.doc("sub"));
    FileBed::writeFile(files.doc("mine.txt"), "mine");
    // These links give three routes out: a folder link and a file link inside docs, and a file
    // link inside tmp, all aimed at the outside folder.
    fs::create_directory_symlink(outside, files.doc("link"));
    fs::create_symlink(outside + "/victim.txt", files.doc("filelink"));
    fs::create_symlink(outside + "/victim.txt", files.tmp() + "/tmplink");

    // Every path below, once resolved, lies inside this test's temporary home, so that a fault in
    // the confinement can never reach anything else on the machine running the tests.
    const std::string docs = files.docs();
    // This path climbs out of docs through ".." and lands in the outside folder, so it tests
    // lexical escapes rather than links.
    const std::string up = docs + "/../outside";
    const Json create { { "create", true } };
    struct Case {
        const char* action;
        Json arguments;
    };
    // Each case aims one action at the outside through a different route. These include relative
    // climbs, absolute outside paths, the folder and file links, a bare relative root name and a
    // path from inside sub up past docs. Percent-encoded dots and slashes in a URI are also
    // covered, along with both source and target sides of copy and move. Every case must be
    // refused.
    const std::vector<Case> cases {
        { "getFile", { docs, "../outside/new.txt", create } },
        { "getFile", { docs, "../../escaped.txt", create } },
        { "getFile", { docs, up + "/new.txt", create } },
        { "getFile", { docs, "link/new.txt", create } },
        { "getFile", { docs, "sub/../../outside/victim.txt" } },
        { "getFile", { up, "victim.txt" } },
        { "getFile", { "Documents", "x.txt", create } },
        { "getDirectory", { docs, "../outside/newdir", create } },
        { "getDirectory", { files.doc("sub"), "../climbed", create } },
        { "getDirectory", { files.doc("sub"), "..", nullptr } },
        { "getParent", { up + "/victim.txt" } },
        { "getMetadata", { outside + "/victim.txt" } },
        { "setMetadata", { outside + "/victim.txt", { { "com.apple.MobileBackup", true } } } },
        { "setMetadata", { files.doc("link"), { { "com.apple.MobileBackup", true } } } },
        { "remove", { outside + "/victim.txt" } },
        { "remove", { files.doc("filelink") } },
        { "removeRecursively", { files.doc("link") } },
        { "removeRecursively", { files.doc("link/folder") } },
        { "removeRecursively", { docs + "/.." } },
        { "removeRecursively", { up } },
        { "copyTo", { outside + "/victim.txt", docs, "stolen.txt" } },
        { "copyTo", { files.doc("link"), docs, "stolen" } },
        { "copyTo", { files.doc("mine.txt"), outside, "planted.txt" } },
        { "copyTo", { files.doc("mine.txt"), docs, "../outside/planted.txt" } },
        { "moveTo", { files.doc("mine.txt"), files.doc("link"), "planted.txt" } },
        { "moveTo", { files.doc("mine.txt"), docs, "../tmp/climbed.txt" } },
        { "moveTo", { outside + "/victim.txt", docs, "taken.txt" } },
        { "readEntries", { files.doc("link") } },
        { "readEntries", { outside } },
        { "getFileMetadata", { files.doc("filelink") } },
        { "readAsText", { files.doc("filelink") } },
        { "readAsText", { files.tmp() + "/tmplink" } },
        { "readAsText", { outside + "/folder/inner.txt" } },
        { "readAsText", { "victim.txt" } },
        { "readAsDataURL", { up + "/victim.txt" } },
        { "write", { outside + "/victim.txt", "owned", 0 } },
        { "write", { files.doc("filelink"), "owned", 0 } },
        { "write", { files.doc("link/victim.txt"), "owned", 0 } },
        { "write", { up + "/planted.txt", "owned", 0 } },
        { "truncate", { files.doc("filelink"), 0 } },
        { "truncate", { outside + "/victim.txt", 0 } },
        { "testFileExists", { outside + "/victim.txt" } },
        { "testDirectoryExists", { files.doc("link") } },
        { "resolveLocalFileSystemURI", { "file://" + outside + "/victim.txt" } },
        { "resolveLocalFileSystemURI", { "file://" + docs + "/%2e%2e/outside/victim.txt" } },
        { "resolveLocalFileSystemURI", { "file://" + docs + "/%2E%2E%2Foutside%2Fvictim.txt" } },
        { "resolveLocalFileSystemURI", { "file://" + docs + "/link/victim.txt" } },
        { "resolveLocalFileSystemURI", { "file://" + docs + "/../outside/folder" } },
    };

    // All three trees are captured before any call, since a failed escape could write to any of
    // them.
    const auto outsideBefore = snapshot(outside);
    const auto docsBefore = snapshot(docs);
    const auto tmpBefore = snapshot(files.tmp());
    for (const auto& c : cases) {
        FileAnswer answer = files.call(c.action, c.arguments);
        // Different actions refuse under different statuses, so only success is ruled out here,
        // while the code is always 2.
        EXPECT_NE(answer.status, 1) << c.action << " " << c.arguments;
        EXPECT_EQ(answer.message, 2) << c.action << " " << c.arguments;
    }
    EXPECT_EQ(snapshot(outside), outsideBefore);
    EXPECT_EQ(snapshot(docs), docsBefore);
    EXPECT_EQ(snapshot(files.tmp()), tmpBefore);
    EXPECT_EQ(FileBed::readFile(outside + "/victim.txt"), "keep");
    // These two names lie in the home folder, which none of the three snapshots covers.
    EXPECT_FALSE(fs::exists(files.bed().home() + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(files.bed().home() + "/climbed"));
}

TEST(FileEscapes, LinksAndDotsThatStayInsideAreFollowed)
{
    FileBed files;
    fs::create_directories(files.doc("real"));
    FileBed::writeFile(files.doc("real/a.txt"), "inside");
    fs::create_directory_symlink(files.doc("real"), files.doc("alias"));

    // The alias resolves into docs/real, so the read succeeds and returns the real file's text.
    FileAnswer viaLink = files.call("readAsText", { files.doc("alias/a.txt") });
    EXPECT_EQ(viaLink.status, 1);
    EXPECT_EQ(viaLink.message, "inside");
    // The second argument is an absolute path under the root, and the answer echoes it with its
    // dots unnormalised.
    FileAnswer viaDots = files.call("getFile", { files.docs(), files.doc("real/../real/a.txt") });
    EXPECT_EQ(viaDots.status, 1);
    EXPECT_EQ(viaDots.message["fullPath"], files.doc("real/../real/a.txt"));
    // Removing the link removes the link, not the folder it names.
    EXPECT_EQ(files.call("remove", { files.doc("alias") }).status, 1);
    // symlink_status is used because plain exists would follow the link and report on the folder
    // it names.
    EXPECT_FALSE(fs::exists(fs::symlink_status(files.doc("alias"))));
    EXPECT_EQ(FileBed::readFile(files.doc("real/a.txt")), "inside");
}

} // namespace
} // namespace varnel
