#pragma once

#include "bridge/VNLPlugin.hpp"
#include "platform/Json.hpp"
#include "plugins/files/VNLPathConfinement.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace varnel {

class VNLPluginResult;

// The page's file system over the application's Documents (persistent) and tmp (temporary)
// folders: entries, their metadata, and file contents. Every path the page names must lie inside
// one of the two folders once resolved; anything else is answered with VNLFileSecurityError.
class VNLFile : public VNLPlugin {
public:
    VNLFile();
    void initWithWebView(platform::WebView* webView) override;

    void requestFileSystem(const VNLInvokedUrlCommand& command);
    void resolveLocalFileSystemURI(const VNLInvokedUrlCommand& command);
    void getDirectory(const VNLInvokedUrlCommand& command);
    void getFile(const VNLInvokedUrlCommand& command);
    void getParent(const VNLInvokedUrlCommand& command);
    void getMetadata(const VNLInvokedUrlCommand& command);
    void setMetadata(const VNLInvokedUrlCommand& command);
    void remove(const VNLInvokedUrlCommand& command);
    void removeRecursively(const VNLInvokedUrlCommand& command);
    void copyTo(const VNLInvokedUrlCommand& command);
    void moveTo(const VNLInvokedUrlCommand& command);
    void readEntries(const VNLInvokedUrlCommand& command);

    void getFileMetadata(const VNLInvokedUrlCommand& command);
    void readAsText(const VNLInvokedUrlCommand& command);
    void readAsDataURL(const VNLInvokedUrlCommand& command);
    void write(const VNLInvokedUrlCommand& command);
    void truncate(const VNLInvokedUrlCommand& command);
    void testFileExists(const VNLInvokedUrlCommand& command);
    void testDirectoryExists(const VNLInvokedUrlCommand& command);
    void getFreeDiskSpace(const VNLInvokedUrlCommand& command);

    // The entry dictionary of a path; the directory flag is taken as given, not from the disk.
    static Json getDirectoryEntry(const std::string& fullPath, bool isDirectory);
    // Free bytes of the file system holding the path, or nothing when unknown.
    static std::optional<uint64_t> checkFreeDiskSpace(const std::string& path);
    // The MIME type for the path's extension, from the shared MIME database and two fallbacks.
    static std::optional<std::string> getMimeTypeFromPath(const std::optional<std::string>& path);

    const std::string& appDocsPath() const { return m_appDocsPath; }
    const std::string& appTempPath() const { return m_appTempPath; }

private:
    void answer(const VNLInvokedUrlCommand& command, const VNLPluginResult& result);
    void answerError(const VNLInvokedUrlCommand& command, int status, int fileError);
    // The entry of an item that must exist: its security or not-found error otherwise.
    void answerExistingEntry(const VNLInvokedUrlCommand& command, const std::string& path, int securityStatus);
    std::optional<std::filesystem::path> confine(const std::string& path) const;
    // The confined item of argument 0 when it may be removed; its error is answered otherwise.
    std::optional<std::filesystem::path> removableItem(const VNLInvokedUrlCommand& command);
    bool isRoot(const std::filesystem::path& resolved) const;

    void doRemove(const VNLInvokedUrlCommand& command, const std::filesystem::path& path);
    void doCopyMove(const VNLInvokedUrlCommand& command, bool isCopy);
    static bool canCopyMoveSrc(const std::filesystem::path& source, const std::filesystem::path& destination);
    // The file's offset after truncation; 0 when it cannot be opened for writing.
    static int64_t truncateFile(const std::filesystem::path& path, int64_t position);
    void writeAtPosition(const VNLInvokedUrlCommand& command, const std::filesystem::path& path,
                         const std::string& text, int64_t position);

    std::string m_appDocsPath;
    std::string m_appTempPath;
    std::unique_ptr<VNLPathConfinement> m_confinement;
};

} // namespace varnel
