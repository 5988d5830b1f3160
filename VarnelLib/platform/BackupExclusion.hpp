#pragma once

#include <string>

namespace varnel::platform {

// Marks an item so that backup tools leave it out. A folder gets a CACHEDIR.TAG file (the
// cache directory tag that tar, borg, restic and others honour); a file gets the user extended
// attribute below. Clearing the mark removes them. On failure the answer is false and, when
// asked for, the reason is given back.
inline constexpr const char* kBackupExclusionAttribute = "user.varnel.exclude-from-backup";
inline constexpr const char* kCacheDirectoryTagName = "CACHEDIR.TAG";
inline constexpr const char* kCacheDirectoryTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

bool setExcludedFromBackup(const std::string& path, bool excluded, std::string* whyNot = nullptr);
bool isExcludedFromBackup(const std::string& path);

} // namespace varnel::platform
