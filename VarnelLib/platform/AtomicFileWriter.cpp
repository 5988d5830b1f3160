/*
 * Replaces a file so a failure leaves the old one whole. open() makes a hidden temporary beside
 * the target and gives it the target's mode and extended attributes, or the default mode when
 * there is no target. keepPrefix() and write() fill the temporary, and commit() flushes it,
 * renames it over the target and syncs the folder. The destructor closes the temporary and deletes
 * it unless commit renamed it. Calls go open, then keepPrefix or write, then commit.
 */
#include "platform/AtomicFileWriter.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace varnel::platform {

namespace {

std::error_code lastError()
{
    return std::error_code(errno, std::system_category());
}

// Closes its descriptor when it leaves scope; a negative value means there is none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The first call with size zero only asks for the size. The list is names each ended by NUL, so
// "user.a\0user.b\0" gives two names. If the list grew between the calls, got is -1 and nothing is
// read.
std::vector<std::string> attributeNames(int fd)
{
    std::vector<std::string> names;
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size <= 0)
        return names;
    std::vector<char> buffer(static_cast<size_t>(size));
    const ssize_t got = flistxattr(fd, buffer.data(), buffer.size());
    for (ssize_t start = 0; got > 0 && start < got;) {
        std::string name(buffer.data() + start);
        start += static_cast<ssize_t>(name.size()) + 1;
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string target)
    : m_target(std::move(target))
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // After commit the temporary's name belongs to the new target, so it must not be unlinked.
    if (!m_committed && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

std::error_code AtomicFileWriter::open()
{
    const std::filesystem::path target(m_target);
    // The temporary sits in the target's own folder so the rename in commit stays on one file
    // system. For /a/b.json this gives /a/.b.json.partial-XXXXXX, and mkostemp replaces the six X.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return lastError();
    m_temporary = pattern;

    FileDescriptor existing(::open(m_target.c_str(), O_RDONLY | O_CLOEXEC));
    if (existing.get() >= 0)
        return copyAttributesFrom(existing.get());
    if (errno != ENOENT)
        return lastError();
    // The umask can only be read by setting it, so it is set and restored at once. A umask of 022
    // gives 0644, the mode a newly created file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(m_fd, 0666 & ~mask) != 0)
        return lastError();
    return {};
}

std::error_code AtomicFileWriter::copyAttributesFrom(int sourceFd)
{
    struct stat info;
    if (::fstat(sourceFd, &info) != 0)
        return lastError();
    if (::fchmod(m_fd, info.st_mode & 07777) != 0)
        return lastError();
    for (const auto& name : attributeNames(sourceFd)) {
        const ssize_t size = fgetxattr(sourceFd, name.c_str(), nullptr, 0);
        if (size < 0)
            continue;
        std::vector<char> value(static_cast<size_t>(size));
        if (fgetxattr(sourceFd, name.c_str(), value.data(), value.size()) != size)
            continue;
        // Attributes this user cannot set (other namespaces) are not part of the contents.
        if (fsetxattr(m_fd, name.c_str(), value.data(), value.size(), 0) != 0 && name.rfind("user.", 0) == 0)
            return lastError();
    }
    return {};
}

std::error_code AtomicFileWriter::keepPrefix(uint64_t length)
{
    FileDescriptor source(::open(m_target.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        return errno == ENOENT ? std::error_code() : lastError();
    uint64_t copied = 0;
    while (copied < length) {
        char buffer[64 * 1024];
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, length - copied));
        const ssize_t got = ::read(source.get(), buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            break;
        if (auto error = write(buffer, static_cast<size_t>(got)))
            return error;
        copied += static_cast<uint64_t>(got);
    }
    // When the file was shorter than length, ftruncate extends the temporary with zeros: a 10-byte
    // file and length 16 give 6 zero bytes. The lseek then puts the next write at length in either
    // case.
    if (copied < length && ::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        return lastError();
    if (::lseek(m_fd, static_cast<off_t>(length), SEEK_SET) < 0)
        return lastError();
    return {};
}

std::error_code AtomicFileWriter::write(const void* bytes, size_t length)
{
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = ::write(m_fd, next, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return lastError();
        next += written;
        length -= static_cast<size_t>(written);
    }
    return {};
}

std::error_code AtomicFileWriter::commit()
{
    if (m_fd < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fsync(m_fd) != 0)
        return lastError();
    const int fd = m_fd;
    // m_fd is cleared before close so discard never closes it a second time, even when close
    // fails.
    m_fd = -1;
    if (::close(fd) != 0)
        return lastError();
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return lastError();
    // Marked once renamed, so discard keeps the new file; the folder fsync after it is best effort
    // and its result is ignored.
    m_committed = true;
    const auto folder = std::filesystem::path(m_target).parent_path();
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return {};
}

} // namespace varnel::platform
