#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace varnel::platform {

// Writes a file's new contents into a hidden temporary file beside it and renames that over the
// file only when everything was written and flushed, so a failure leaves the old file whole (or
// no file). The replacement keeps the old file's permissions and extended attributes.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    std::error_code open();
    // Starts the contents with the first `length` bytes of the current file, zero-filled past
    // its end; a missing file contributes nothing.
    std::error_code keepPrefix(uint64_t length);
    std::error_code write(const void* bytes, size_t length);
    std::error_code commit();

private:
    std::error_code copyAttributesFrom(int sourceFd);
    void discard();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace varnel::platform
