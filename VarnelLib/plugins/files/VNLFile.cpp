/*
 * Serves the page's file-system commands over two roots, the documents folder and the temporary
 * folder of the app home. Each command is answered through the command delegate with a status plus
 * an entry, a value or a file error code. initWithWebView must run first: it sets both root paths
 * and the confinement, and until then confine refuses every path. A handler passes its path
 * arguments through confine or confineBelow before it touches the disk. It then looks the item up,
 * acts through POSIX or std::filesystem calls, and maps any error_code through platformFileError
 * to a file error. The entries it returns mostly carry the page's own path strings rather than the
 * resolved disk paths.
 */
#include "plugins/files/VNLFile.hpp"

#include "bridge/VNLArrayComparisons.hpp"
#include "bridge/VNLBase64.hpp"
#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLDictionaryExtension.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/AppHome.hpp"
#include "platform/AtomicFileWriter.hpp"
#include "platform/BackupExclusion.hpp"
#include "platform/Platform.hpp"
#include "platform/VNLLog.hpp"
#include "plugins/files/VNLFileError.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gio/gio.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace varnel {

namespace fs = std::filesystem;

namespace {

// setMetadata reads this key from its dictionary; a number or boolean stored under it turns backup
// exclusion on or off.
constexpr const char* backupMetadataKey = "com.apple.MobileBackup";

// The result of lookUp: isDirectory only means something when exists is true, and a failed status
// call reads as not existing.
struct DiskItem {
    bool exists = false;
    bool isDirectory = false;
};

// Follows symbolic links, as an existence test with kind does.
DiskItem lookUp(const fs::path& path)
{
    std::error_code error;
    // status follows links, so a dangling link counts as missing and a link to a folder counts as
    // a folder.
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status))
        return {};
    return { true, fs::is_directory(status) };
}

bool isNonEmptyDirectory(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error) && !fs::is_empty(path, error);
}

std::string lastPathComponent(std::string path)
{
    // Trailing slashes are dropped first, except for a lone "/": "/a/b/" gives "b", "/" gives "/",
    // and "name" with no slash comes back whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || path == "/")
        return path;
    return path.substr(slash + 1);
}

std::string appendingPathComponent(std::string base, std::string component)
{
    // Leading slashes of the component are stripped so it always joins below base: ("/docs/",
    // "/x") gives "/docs/x", base "/" gives "/x", and an empty or all-slash component returns base
    // unchanged.
    while (!component.empty() && component.front() == '/')
        component.erase(0, 1);
    if (component.empty())
        return base;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty() || base == "/")
        return base + component;
    return base + "/" + component;
}

std::string pathExtension(const std::string& path)
{
    const std::string name = lastPathComponent(path);
    // Only the last component is searched, so a dot in a folder name never counts: "x.tar.gz"
    // gives "gz", while "a.b/c" and "x." give no extension.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return {};
    return name.substr(dot + 1);
}

std::string describe(const std::error_code& error)
{
    return error.message();
}

std::error_code lastError()
{
    return std::error_code(errno, std::system_category());
}

double millisecondsSince1970(const struct stat& info)
{
    // The modification time, with the nanoseconds kept as a fraction: 1 s and 500000 ns give
    // 1000.5.
    return static_cast<double>(info.st_mtim.tv_sec) * 1000.0 + static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
}

// A whole file in memory, or the reason it could not be read. A file whose answer would not fit
// in the memory still available is refused before any of it is read.
struct FileContents {
    std::optional<std::string> bytes;
    std::error_code error;
};

FileContents readWholeFile(const fs::path& path)
{
    constexpr uint64_t answerExpansion = 4; // escaping or Base64 plus the JSON line around it
    std::ifstream in(path, std::ios::binary);
    // The stream is opened before stat, so a missing or unreadable file reports the open error, or
    // ENOENT when errno is unset.
    if (!in)
        return { std::nullopt, std::error_code(errno ? errno : ENOENT, std::system_category()) };
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return { std::nullopt, lastError() };
    // A folder is refused by its mode with is_a_directory, before any reading.
    if (S_ISDIR(info.st_mode))
        return { std::nullopt, std::make_error_code(std::errc::is_a_directory) };
    const uint64_t available = static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // With 400 MiB of physical memory pages free the limit is 100 MiB, so a 150 MiB file is
    // refused before any of it is read.
    if (size > available / answerExpansion)
        return { std::nullopt, std::make_error_code(std::errc::file_too_large) };
    try {
        std::string bytes(static_cast<size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // The string is cut to the bytes actually read, so a file that shrank after stat yields
        // only its current bytes.
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (in.bad())
            return { std::nullopt, std::make_error_code(std::errc::io_error) };
        return { std::move(bytes), {} };
    } catch (const std::bad_alloc&) {
        return { std::nullopt, std::make_error_code(std::errc::file_too_large) };
    } catch (const std::length_error&) {
        return { std::nullopt, std::make_error_code(std::errc::file_too_large) };
    }
}

// Escapes every byte that may not stand in a URL, so that standard percent-decoding gives the
// text back exactly.
std::string percentEscaped(const std::string& text)
{
    // The listed reserved characters stay as they are, and every other reserved or non-ASCII byte
    // becomes %XX because UTF-8 is not allowed through; a null result gives an empty string.
    gchar* escaped = g_uri_escape_string(text.c_str(), "!#$&'()*+,/:;=?@", FALSE);
    std::string result = escaped ? escaped : "";
    g_free(escaped);
    return result;
}

bool optionIsSet(const Json& options, const char* key)
{
    // When the key passes valueForKeyIsNumber, a boolean reads as itself and a number counts as
    // set when it is not zero, so 0.5 is set and 0 is not; a non-object gives false.
    if (!options.is_object() || !VNLDictionaryExtension::valueForKeyIsNumber(options, key))
        return false;
    const Json& value = options[key];
    return value.is_boolean() ? value.get<bool>() : value.get<double>() != 0;
}

// A missing or null argument counts as no path.
std::optional<std::string> pathArgument(const VNLInvokedUrlCommand& command, size_t index)
{
    return command.optionalString(index);
}

// Copies a file or a folder tree into a fresh hidden folder beside the target and renames the
// copy into place, so a failed copy leaves nothing behind. Symbolic links are copied as links.
std::error_code copyIntoPlace(const fs::path& source, const fs::path& target, bool replace)
{
    // The staging folder is made in the target's own parent, so the final rename stays within that
    // folder's file system; mkdtemp replaces the six X with a unique suffix.
    std::string pattern = (target.parent_path() / ".copy-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return lastError();
    const fs::path staging(pattern);
    const fs::path staged = staging / target.filename();
    std::error_code error;
    // recursive takes a whole folder tree, and copy_symlinks copies links as links rather than
    // following them.
    fs::copy(source, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error) {
        // Without replace, RENAME_NOREPLACE makes the rename fail with EEXIST if the target
        // appeared in the meantime; with replace it is an ordinary rename.
        const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), flags) != 0)
            error = lastError();
    }
    std::error_code ignored;
    // The staging folder is removed on success and on failure alike; after a successful rename it
    // is empty.
    fs::remove_all(staging, ignored);
    return error;
}

} // namespace

VNLFile::VNLFile()
{
    registerAction("requestFileSystem", &VNLFile::requestFileSystem);
    registerAction("resolveLocalFileSystemURI", &VNLFile::resolveLocalFileSystemURI);
    registerAction("getDirectory", &VNLFile::getDirectory);
    registerAction("getFile", &VNLFile::getFile);
    registerAction("getParent", &VNLFile::getParent);
    registerAction("getMetadata", &VNLFile::getMetadata);
    registerAction("setMetadata", &VNLFile::setMetadata);
    registerAction("remove", &VNLFile::remove);
    registerAction("removeRecursively", &VNLFile::removeRecursively);
    registerAction("copyTo", &VNLFile::copyTo);
    registerAction("moveTo", &VNLFile::moveTo);
    registerAction("readEntries", &VNLFile::readEntries);
    registerAction("getFileMetadata", &VNLFile::getFileMetadata);
    registerAction("readAsText", &VNLFile::readAsText);
    registerAction("readAsDataURL", &VNLFile::readAsDataURL);
    registerAction("write", &VNLFile::write);
    registerAction("truncate", &VNLFile::truncate);
    registerAction("testFileExists", &VNLFile::testFileExists);
    registerAction("testDirectoryExists", &VNLFile::testDirectoryExists);
    registerAction("getFreeDiskSpace", &VNLFile::getFreeDiskSpace);
}

void VNLFile::initWithWebView(platform::WebView* webView)
{
    // The base class is set up first. The documents path is used as given, while the temp path is
    // lexically normalised; both are then handed to the confinement as its roots.
    VNLPlugin::initWithWebView(webView);
    auto& home = platform::Platform::current().home();
    m_appDocsPath = home.documents();
    m_appTempPath = fs::path(home.tmp()).lexically_normal().string();
    m_confinement = std::make_unique<VNLPathConfinement>(std::vector<std::string> { m_appDocsPath, m_appTempPath });
}

// ---- answers and confinement

void VNLFile::answer(const VNLInvokedUrlCommand& command, const VNLPluginResult& result)
{
    if (commandDelegate())
        commandDelegate()->sendPluginResult(result, command.callbackId());
}

void VNLFile::answerError(const VNLInvokedUrlCommand& command, int status, int fileError)
{
    // The file error code is sent as the bare message value.
    answer(command, VNLPluginResult(status, Json(fileError)));
}

void VNLFile::answerExistingEntry(const VNLInvokedUrlCommand& command, const std::string& path, int securityStatus)
{
    // The caller picks the status sent for a confinement refusal. A missing item is always
    // answered with IOError and NotFound, and the entry is built from the caller's path, not the
    // resolved one.
    const auto resolved = confine(path);
    if (!resolved) {
        answerError(command, securityStatus, VNLFileSecurityError);
        return;
    }
    const DiskItem item = lookUp(*resolved);
    if (!item.exists) {
        answerError(command, VNLStatusIOError, VNLFileNotFoundError);
        return;
    }
    answer(command, VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusOK,
                                                                          getDirectoryEntry(path, item.isDirectory)));
}

std::optional<fs::path> VNLFile::confine(const std::string& path) const
{
    // Before initWithWebView there is no confinement, so every path is refused.
    if (!m_confinement)
        return std::nullopt;
    return m_confinement->confine(path);
}

bool VNLFile::isRoot(const fs::path& resolved) const
{
    return m_confinement && m_confinement->isRoot(resolved);
}

// ---- entries

Json VNLFile::getDirectoryEntry(const std::string& fullPath, bool isDirectory)
{
    Json entry = Json::object();
    entry["isFile"] = !isDirectory;
    entry["isDirectory"] = isDirectory;
    entry["fullPath"] = fullPath;
    // name is the last component of the page path, so "/docs/a/" is named "a".
    entry["name"] = lastPathComponent(fullPath);
    return entry;
}

std::optional<uint64_t> VNLFile::checkFreeDiskSpace(const std::string& path)
{
    struct statvfs info;
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // Blocks free for unprivileged users times the fragment size, in bytes: 1000 blocks of 4096
    // give 4096000.
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

void VNLFile::requestFileSystem(const VNLInvokedUrlCommand& command)
{
    const int64_t kind = command.integerArgument(0);
    const int64_t wanted = command.integerArgument(1);
    // Kind 0 is the temporary file system; any other value below 2 selects the persistent one.
    if (kind >= 2) {
        VNLLog("iOS only supports TEMPORARY and PERSISTENT file systems");
        answerError(command, VNLStatusError, VNLFileNotFoundError);
        return;
    }
    const bool temporary = kind == 0;
    const std::string& root = temporary ? m_appTempPath : m_appDocsPath;
    const auto freeSpace = checkFreeDiskSpace(root);
    // The quota check only runs when the free space could be read, and it refuses any request for
    // more bytes than are free.
    if (freeSpace && *freeSpace < static_cast<uint64_t>(wanted)) {
        answerError(command, VNLStatusIOError, VNLFileQuotaExceededError);
        return;
    }
    Json fileSystem = Json::object();
    fileSystem["name"] = temporary ? "temporary" : "persistent";
    fileSystem["root"] = getDirectoryEntry(root, true);
    answer(command, VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusOK, fileSystem));
}

void VNLFile::resolveLocalFileSystemURI(const VNLInvokedUrlCommand& command)
{
    const std::string uri = command.stringArgument(0);
    // The URI is decoded, checked as UTF-8 and re-encoded with UTF-8 allowed, so loosely escaped
    // input can parse; if any step fails, url stays null and the answer is an encoding error.
    gchar* decoded = g_uri_unescape_string(uri.c_str(), nullptr);
    const bool validText = decoded && g_utf8_validate(decoded, -1, nullptr);
    gchar* encoded = validText ? g_uri_escape_string(decoded, "!#$&'()*+,/:;=?@[]~", TRUE) : nullptr;
    GUri* url = encoded ? g_uri_parse(encoded, G_URI_FLAGS_NONE, nullptr) : nullptr;
    g_free(decoded);
    g_free(encoded);
    // Only the file scheme, in any letter case, is accepted, and its path then goes through the
    // same confinement and lookup as any other entry.
    const bool isFileUrl = url && g_ascii_strcasecmp(g_uri_get_scheme(url), "file") == 0;
    const std::string path = isFileUrl ? g_uri_get_path(url) : "";
    if (url)
        g_uri_unref(url);
    if (!isFileUrl) {
        answerError(command, VNLStatusError, VNLFileEncodingError);
        return;
    }
    answerExistingEntry(command, path, VNLStatusError);
}

void VNLFile::getDirectory(const VNLInvokedUrlCommand& command)
{
    Json arguments = command.arguments();
    Json options = Json::object();
    // getDir is forced on in a copy of the options. When fewer than three arguments came in, nulls
    // pad the list so the options land at index 2: ["/docs"] becomes ["/docs", null,
    // {"getDir":1}].
    if (arguments.size() > 2 && arguments[2].is_object())
        options = arguments[2];
    options["getDir"] = 1;
    if (arguments.size() > 2)
        arguments[2] = options;
    else {
        while (arguments.size() < 2)
            arguments.push_back(nullptr);
        arguments.push_back(options);
    }
    getFile(VNLInvokedUrlCommand(arguments, command.callbackId(), command.className(), command.methodName()));
}

void VNLFile::getFile(const VNLInvokedUrlCommand& command)
{
    const std::string parentPath = command.stringArgument(0);
    const std::string requested = command.stringArgument(1);
    // A missing or non-object options argument leaves every flag false.
    const Json options = objectAtIndexWithDefault(command.arguments(), 2, Json()).value_or(Json());
    const bool create = optionIsSet(options, "create");
    const bool exclusive = optionIsSet(options, "exclusive");
    const bool getDir = optionIsSet(options, "getDir");

    // A colon anywhere in the requested name is refused before any lookup.
    if (requested.find(':') != std::string::npos) {
        answerError(command, VNLStatusIOError, VNLFileEncodingError);
        return;
    }
    // requested counts as a full path when it contains parentPath anywhere. A full path is
    // confined whole; otherwise the name is confined below the confined parent: parent "/docs"
    // with "a" gives "/docs/a".
    const bool isFullPath = requested.find(parentPath) != std::string::npos;
    const std::string fullPath = isFullPath ? requested : appendingPathComponent(parentPath, requested);
    std::optional<fs::path> target;
    if (isFullPath)
        target = confine(fullPath);
    else if (const auto parent = confine(parentPath))
        target = m_confinement->confineBelow(*parent, requested);
    if (!target) {
        answerError(command, VNLStatusIOError, VNLFileSecurityError);
        return;
    }

    const DiskItem item = lookUp(*target);
    // Without create, an existing item must be of the requested kind. With create, an existing
    // item only fails when exclusive is also set.
    if (item.exists && !create && item.isDirectory != getDir) {
        answerError(command, VNLStatusIOError, VNLFileTypeMismatchError);
        return;
    }
    if (!item.exists && !create) {
        answerError(command, VNLStatusIOError, VNLFileNotFoundError);
        return;
    }
    if (item.exists && create && exclusive) {
        answerError(command, VNLStatusIOError, VNLFilePathExistsError);
        return;
    }
    if (!item.exists) {
        std::error_code error;
        if (getDir) {
            if (::mkdir(target->c_str(), 0777) != 0)
                error = lastError();
        } else {
            // O_EXCL makes creation fail rather than open a file that appeared since lookUp; the
            // descriptor is closed at once, since only the empty file is wanted.
            const int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                error = lastError();
            else
                ::close(fd);
        }
        if (error) {
            VNLLog("error creating directory: {}", describe(error));
            answerError(command, VNLStatusIOError, VNLFileAbortError);
            return;
        }
    }
    answer(command, VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusOK, getDirectoryEntry(fullPath, getDir)));
}

void VNLFile::getParent(const VNLInvokedUrlCommand& command)
{
    const std::string fullPath = command.stringArgument(0);
    const auto resolved = confine(fullPath);
    if (!resolved) {
        answerError(command, VNLStatusIOError, VNLFileSecurityError);
        return;
    }
    // A root is its own parent. Otherwise everything before the last slash of the page path is
    // kept, so "/docs/a/b" gives "/docs/a" and "/docs/a/" gives "/docs/a".
    std::string parentPath = fullPath;
    if (!isRoot(*resolved)) {
        const auto slash = fullPath.rfind('/');
        if (slash == std::string::npos) {
            answerError(command, VNLStatusIOError, VNLFileNotFoundError);
            return;
        }
        parentPath = fullPath.substr(0, slash);
    }
    answerExistingEntry(command, parentPath, VNLStatusIOError);
}

void VNLFile::getMetadata(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    struct stat info;
    // lstat does not follow a link, so for a link its own modification time is sent.
    if (::lstat(resolved->c_str(), &info) != 0) {
        const std::error_code error = lastError();
        VNLLog("error getting metadata: {}", describe(error));
        // Only a no-such-file error becomes NotFound; every other stat failure is answered as an
        // abort.
        const bool missing = platformFileError(error) == VNLPlatformFileNoSuchFileError;
        answerError(command, VNLStatusError, missing ? VNLFileNotFoundError : VNLFileAbortError);
        return;
    }
    answer(command, VNLPluginResult::resultWithStatusMessageAsDouble(VNLStatusOK, millisecondsSince1970(info)));
}

void VNLFile::setMetadata(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    const Json* metadata = command.optionalArgument(1);
    // Missing metadata, a non-object, or a missing or non-numeric backup key answers a plain error
    // with no message.
    if (!metadata || !metadata->is_object() || !VNLDictionaryExtension::valueForKeyIsNumber(*metadata, backupMetadataKey)) {
        answer(command, VNLPluginResult(VNLStatusError, std::nullopt));
        return;
    }
    const Json& value = (*metadata)[backupMetadataKey];
    const bool excluded = value.is_boolean() ? value.get<bool>() : value.get<double>() != 0;
    // The resolved disk path is marked, and the result of the platform call picks OK or error.
    const bool done = platform::setExcludedFromBackup(resolved->string(), excluded);
    answer(command, VNLPluginResult(done ? VNLStatusOK : VNLStatusError, std::nullopt));
}

// This answers the refusal itself, so callers only return on nullopt; a root can never be removed.
std::optional<fs::path> VNLFile::removableItem(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    if (!resolved) {
        answerError(command, VNLStatusIOError, VNLFileSecurityError);
        return std::nullopt;
    }
    if (isRoot(*resolved)) {
        answerError(command, VNLStatusIOError, VNLFileNoModificationAllowedError);
        return std::nullopt;
    }
    return resolved;
}

void VNLFile::remove(const VNLInvokedUrlCommand& command)
{
    const auto resolved = removableItem(command);
    if (!resolved)
        return;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still exists here and can be
    // removed.
    if (!fs::exists(fs::symlink_status(*resolved, error))) {
        answerError(command, VNLStatusIOError, VNLFileNotFoundError);
        return;
    }
    // A link to a folder is removed as a link. Only a real folder that is not empty is refused,
    // which leaves removal of whole trees to removeRecursively.
    if (!fs::is_symlink(*resolved, error) && isNonEmptyDirectory(*resolved)) {
        answerError(command, VNLStatusIOError, VNLFileInvalidModificationError);
        return;
    }
    doRemove(command, *resolved);
}

void VNLFile::removeRecursively(const VNLInvokedUrlCommand& command)
{
    const auto resolved = removableItem(command);
    if (!resolved)
        return;
    doRemove(command, *resolved);
}

void VNLFile::doRemove(const VNLInvokedUrlCommand& command, const fs::path& path)
{
    std::error_code error;
    try {
        // The existence test is repeated here because removeRecursively skips it. Anything thrown
        // is logged and answered as a syntax error.
        if (!fs::exists(fs::symlink_status(path, error)))
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        else
            fs::remove_all(path, error);
    } catch (const std::exception& exception) {
        VNLLog("{}", exception.what());
        answerError(command, VNLStatusError, VNLFileSyntaxError);
        return;
    }
    if (!error) {
        answer(command, VNLPluginResult(VNLStatusOK, std::nullopt));
        return;
    }
    VNLLog("{}", describe(error));
    // Missing maps to NotFound, no write permission to NoModificationAllowed, and any other error
    // to Abort.
    switch (platformFileError(error)) {
    case VNLPlatformFileNoSuchFileError:
        answerError(command, VNLStatusIOError, VNLFileNotFoundError);
        break;
    case VNLPlatformFileWriteNoPermissionError:
        answerError(command, VNLStatusIOError, VNLFileNoModificationAllowedError);
        break;
    default:
        answerError(command, VNLStatusIOError, VNLFileAbortError);
    }
}

void VNLFile::copyTo(const VNLInvokedUrlCommand& command)
{
    doCopyMove(command, true);
}

void VNLFile::moveTo(const VNLInvokedUrlCommand& command)
{
    doCopyMove(command, false);
}

bool VNLFile::canCopyMoveSrc(const fs::path& source, const fs::path& destination)
{
    // Refuses when isWithin holds for the destination against the source, unless the two are
    // equal; equal paths are rejected earlier, in doCopyMove.
    return !(VNLPathConfinement::isWithin(destination, source) && destination != source);
}

void VNLFile::doCopyMove(const VNLInvokedUrlCommand& command, bool isCopy)
{
    const std::string sourcePath = command.stringArgument(0);
    const auto parentPath = pathArgument(command, 1);
    // A missing or null third argument keeps the source's own last component as the new name.
    const std::string newName = command.argumentCount() >= 3 && !command.arguments()[2].is_null()
        ? command.stringArgument(2)
        : lastPathComponent(sourcePath);
    auto fail = [&](int fileError) { answerError(command, VNLStatusIOError, fileError); };

    if (!parentPath)
        return fail(VNLFileNotFoundError);
    if (newName.find(':') != std::string::npos)
        return fail(VNLFileEncodingError);
    // newPath is built from the page paths for the answer, while target is the confined disk path
    // that does the work; target stays empty when the parent is refused.
    const std::string newPath = appendingPathComponent(*parentPath, newName);
    const auto source = confine(sourcePath);
    const auto parent = confine(*parentPath);
    const auto target = parent ? m_confinement->confineBelow(*parent, newName) : std::nullopt;
    if (!source || !target)
        return fail(VNLFileSecurityError);
    // Copying or moving an item onto itself is refused before the disk is touched.
    if (*target == *source)
        return fail(VNLFileInvalidModificationError);
    // A root may be copied but never moved.
    if (isRoot(*source) && !isCopy)
        return fail(VNLFileNoModificationAllowedError);

    const DiskItem sourceItem = lookUp(*source);
    const DiskItem parentItem = lookUp(*parent);
    const DiskItem targetItem = lookUp(*target);
    if (!sourceItem.exists || !parentItem.exists)
        return fail(VNLFileNotFoundError);
    if (sourceItem.isDirectory && targetItem.exists && !targetItem.isDirectory)
        return fail(VNLFileInvalidModificationError);
    if (sourceItem.isDirectory && !canCopyMoveSrc(*source, *target))
        return fail(VNLFileInvalidModificationError);

    std::error_code error;
    if (isCopy) {
        // Copies never replace: an existing target fails with PathExists, and copyIntoPlace is
        // told not to replace in case one appears in the meantime.
        if (targetItem.exists)
            return fail(VNLFilePathExistsError);
        error = copyIntoPlace(*source, *target, false);
    } else {
        // A move may put a file over a file, or a folder over an empty folder, but never a file
        // over a folder.
        if (!sourceItem.isDirectory && targetItem.exists && targetItem.isDirectory)
            return fail(VNLFileInvalidModificationError);
        if (isNonEmptyDirectory(*target))
            return fail(VNLFileInvalidModificationError);
        // A rename replaces a file or an empty folder in one step, so a failed move loses nothing.
        if (::rename(source->c_str(), target->c_str()) != 0) {
            error = lastError();
            // Across file systems the rename fails with EXDEV. The item is then copied in with
            // replace, and the source is only removed after the copy succeeded.
            if (error.value() == EXDEV) {
                error = copyIntoPlace(*source, *target, true);
                if (!error)
                    fs::remove_all(*source, error);
            }
        }
    }
    if (!error) {
        answer(command, VNLPluginResult::resultWithStatusMessageAsDictionary(
                            VNLStatusOK, getDirectoryEntry(newPath, sourceItem.isDirectory)));
        return;
    }
    // Read failures become NotReadable, lack of space becomes QuotaExceeded, missing permission
    // becomes NoModificationAllowed, and everything else becomes InvalidModification.
    switch (platformFileError(error)) {
    case VNLPlatformFileReadUnknownError:
    case VNLPlatformFileReadTooLargeError:
        return fail(VNLFileNotReadableError);
    case VNLPlatformFileWriteOutOfSpaceError:
        return fail(VNLFileQuotaExceededError);
    case VNLPlatformFileWriteNoPermissionError:
        return fail(VNLFileNoModificationAllowedError);
    default:
        return fail(VNLFileInvalidModificationError);
    }
}

void VNLFile::readEntries(const VNLInvokedUrlCommand& command)
{
    const std::string directoryPath = command.stringArgument(0);
    const auto resolved = confine(directoryPath);
    if (!resolved) {
        answerError(command, VNLStatusIOError, VNLFileSecurityError);
        return;
    }
    std::error_code error;
    // A missing, unreadable or non-folder path fails here and is answered as NotFound.
    fs::directory_iterator items(*resolved, error);
    if (error) {
        answerError(command, VNLStatusIOError, VNLFileNotFoundError);
        return;
    }
    Json entries = Json::array();
    for (const auto& item : items) {
        const std::string name = item.path().filename().string();
        // Each child is named below the page's folder path and typed by lookUp, so a link to a
        // folder is listed as a folder; entries come in the order the iterator yields them.
        entries.push_back(getDirectoryEntry(appendingPathComponent(directoryPath, name), lookUp(item.path()).isDirectory));
    }
    answer(command, VNLPluginResult::resultWithStatusMessageAsArray(VNLStatusOK, entries));
}

// ---- contents

void VNLFile::getFileMetadata(const VNLInvokedUrlCommand& command)
{
    const auto fullPath = pathArgument(command, 0);
    if (!fullPath) {
        // A missing or null path answers an instantiation error with no file error code.
        answer(command, VNLPluginResult(VNLStatusInstantiationError, std::nullopt));
        return;
    }
    const auto resolved = confine(*fullPath);
    if (!resolved) {
        answerError(command, VNLStatusIOError, VNLFileSecurityError);
        return;
    }
    struct stat info;
    // stat follows links; a folder is answered as not found, the same as a missing file.
    if (::stat(resolved->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        answerError(command, VNLStatusIOError, VNLFileNotFoundError);
        return;
    }
    Json metadata = Json::object();
    metadata["size"] = static_cast<uint64_t>(info.st_size);
    metadata["fullPath"] = *fullPath;
    metadata["type"] = "";
    metadata["name"] = lastPathComponent(*fullPath);
    metadata["lastModifiedDate"] = millisecondsSince1970(info);
    answer(command, VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusOK, metadata));
}

void VNLFile::readAsText(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    if (!resolved) {
        answerError(command, VNLStatusIOError, VNLFileSecurityError);
        return;
    }
    const FileContents contents = readWholeFile(*resolved);
    if (!contents.bytes) {
        // Only a read-too-large mapping becomes NotReadable; every other read failure, a folder
        // included, is sent as NotFound.
        const bool tooLarge = platformFileError(contents.error) == VNLPlatformFileReadTooLargeError;
        answerError(command, VNLStatusIOError, tooLarge ? VNLFileNotReadableError : VNLFileNotFoundError);
        return;
    }
    // Bytes that are not valid UTF-8 are refused instead of being escaped.
    if (!g_utf8_validate_len(contents.bytes->data(), contents.bytes->size(), nullptr)) {
        answerError(command, VNLStatusIOError, VNLFileEncodingError);
        return;
    }
    answer(command, VNLPluginResult::resultWithStatusMessageAsString(VNLStatusOK, percentEscaped(*contents.bytes)));
}

std::optional<std::string> VNLFile::getMimeTypeFromPath(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    const std::string extension = pathExtension(*path);
    std::string typeIdentifier;
    if (!extension.empty()) {
        gboolean uncertain = FALSE;
        // The type is guessed from a made-up file name that carries only the extension, so the
        // file's contents are never read; a guess marked uncertain is thrown away.
        gchar* type = g_content_type_guess(("file." + extension).c_str(), nullptr, 0, &uncertain);
        if (type && !uncertain) {
            typeIdentifier = type;
            gchar* mime = g_content_type_get_mime_type(type);
            std::optional<std::string> found;
            if (mime)
                found = mime;
            g_free(mime);
            g_free(type);
            if (found)
                return found;
        } else {
            g_free(type);
        }
    }
    // The first fallback names an identifier this registry does not use; an m4a extension is
    // the same file kind.
    if (typeIdentifier.find("m4a-audio") != std::string::npos || g_ascii_strcasecmp(extension.c_str(), "m4a") == 0)
        return std::string("audio/mp4");
    // Any extension containing wav, such as "wave", falls back to audio/wav. With no match the
    // result is empty, and readAsDataURL then refuses the file.
    if (extension.find("wav") != std::string::npos)
        return std::string("audio/wav");
    return std::nullopt;
}

void VNLFile::readAsDataURL(const VNLInvokedUrlCommand& command)
{
    const auto fullPath = pathArgument(command, 0);
    if (!fullPath) {
        answerError(command, VNLStatusError, VNLFileSyntaxError);
        return;
    }
    const auto resolved = confine(*fullPath);
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    // The type is checked before reading, so an unknown extension costs no read.
    const auto mimeType = getMimeTypeFromPath(*fullPath);
    if (!mimeType) {
        answerError(command, VNLStatusError, VNLFileEncodingError);
        return;
    }
    const FileContents contents = readWholeFile(*resolved);
    if (!contents.bytes) {
        const bool tooLarge = platformFileError(contents.error) == VNLPlatformFileReadTooLargeError;
        answerError(command, VNLStatusError, tooLarge ? VNLFileNotReadableError : VNLFileNotFoundError);
        return;
    }
    // The answer is a data URL: the type, then ";base64," and the whole file encoded in Base64.
    std::string url = "data:" + *mimeType + ";base64,";
    url += base64EncodedString(contents.bytes->data(), contents.bytes->size());
    answer(command, VNLPluginResult::resultWithStatusMessageAsString(VNLStatusOK, url));
}

void VNLFile::write(const VNLInvokedUrlCommand& command)
{
    const auto fullPath = pathArgument(command, 0);
    const std::string text = command.stringArgument(1);
    const int64_t position = command.integerArgument(2);
    if (!fullPath) {
        answerError(command, VNLStatusError, VNLFileNotFoundError);
        return;
    }
    const auto resolved = confine(*fullPath);
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    // A security refusal is answered before a negative position, because confinement is checked
    // first.
    if (position < 0) {
        answerError(command, VNLStatusError, VNLFileInvalidModificationError);
        return;
    }
    writeAtPosition(command, *resolved, text, position);
}

// The file keeps its first `position` bytes and the text follows them. The new contents are
// written beside the file and renamed over it, so a failed write leaves the old file as it was.
void VNLFile::writeAtPosition(const VNLInvokedUrlCommand& command, const fs::path& path, const std::string& text,
                              int64_t position)
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        answerError(command, VNLStatusError, VNLFileInvalidModificationError);
        return;
    }
    // Each step runs only when every earlier one succeeded, so the first error is the one that is
    // checked.
    platform::AtomicFileWriter writer(path.string());
    error = writer.open();
    if (!error)
        error = writer.keepPrefix(static_cast<uint64_t>(position));
    if (!error)
        error = writer.write(text.data(), text.size());
    if (!error)
        error = writer.commit();
    if (error || text.empty()) {
        answerError(command, VNLStatusError, VNLFileInvalidModificationError);
        return;
    }
    // On success the answer is the number of bytes written: "abc" answers 3.
    answer(command, VNLPluginResult(VNLStatusOK, Json(static_cast<uint64_t>(text.size()))));
}

int64_t VNLFile::truncateFile(const fs::path& path, int64_t position)
{
    // Every failure, including a negative position or a file that cannot be opened, answers 0
    // rather than an error.
    if (position < 0)
        return 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int64_t offset = 0;
    if (::ftruncate(fd, static_cast<off_t>(position)) == 0) {
        // The answer is the offset reached by seeking to position, so truncating to 10 answers 10;
        // a position past the end lengthens the file with zero bytes, and fsync flushes the new
        // length.
        offset = static_cast<int64_t>(::lseek(fd, static_cast<off_t>(position), SEEK_SET));
        ::fsync(fd);
    }
    ::close(fd);
    return offset < 0 ? 0 : offset;
}

void VNLFile::truncate(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    const int64_t position = command.integerArgument(1);
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    // This always answers OK; a cut that failed shows only as 0.
    answer(command, VNLPluginResult(VNLStatusOK, Json(truncateFile(*resolved, position))));
}

void VNLFile::testFileExists(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    // Links are followed, so a dangling link answers 0, and a folder counts as existing here.
    answer(command, VNLPluginResult::resultWithStatusMessageAsInt(VNLStatusOK, lookUp(*resolved).exists ? 1 : 0));
}

void VNLFile::testDirectoryExists(const VNLInvokedUrlCommand& command)
{
    const auto resolved = confine(command.stringArgument(0));
    if (!resolved) {
        answerError(command, VNLStatusError, VNLFileSecurityError);
        return;
    }
    const DiskItem item = lookUp(*resolved);
    answer(command, VNLPluginResult::resultWithStatusMessageAsInt(VNLStatusOK, item.exists && item.isDirectory ? 1 : 0));
}

void VNLFile::getFreeDiskSpace(const VNLInvokedUrlCommand& command)
{
    // Only the documents root is measured; if the space cannot be read the answer is "0", and the
    // number is sent as a decimal string.
    const uint64_t freeSpace = checkFreeDiskSpace(m_appDocsPath).value_or(0);
    answer(command, VNLPluginResult::resultWithStatusMessageAsString(VNLStatusOK, std::to_string(freeSpace)));
}

} // namespace varnel
