/*
 * Joins a background writer to a request body through a Unix socket pair. make() sizes the socket
 * buffers, makes the read end one-way, and wraps it in a GIO input stream that owns its
 * descriptor, while StreamWriter sends into the other end. Because the buffer is bounded, the
 * writer waits until the connection reads.
 */
#include "platform/BoundStreamPair.hpp"

#include <cerrno>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel::platform {

UrlBodyStream::UrlBodyStream(GInputStream* stream, int64_t contentLength)
    : m_stream(G_INPUT_STREAM(g_object_ref(stream)))
    , m_contentLength(contentLength)
{
}

UrlBodyStream::~UrlBodyStream()
{
    g_object_unref(m_stream);
}

StreamWriter::StreamWriter(int fd)
    : m_fd(fd)
{
}

StreamWriter::~StreamWriter()
{
    close();
}

int64_t StreamWriter::write(const void* data, size_t size)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return -1;
    }
    ssize_t written;
    do
        written = ::send(m_fd, data, size, MSG_NOSIGNAL); // a gone reader gives EPIPE, not a signal
    while (written < 0 && errno == EINTR);
    if (written < 0)
        m_lastError = errno;
    return written;
}

void StreamWriter::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<BoundStreamPair> BoundStreamPair::make(size_t bufferSize, int64_t contentLength)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return std::nullopt;
    const int size = static_cast<int>(bufferSize); // the kernel may round it up
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::shutdown(fds[0], SHUT_WR);
    GInputStream* input = g_unix_input_stream_new(fds[0], TRUE);
    BoundStreamPair pair;
    pair.readEnd = std::make_shared<UrlBodyStream>(input, contentLength);
    // The body stream took its own reference, so this one is dropped.
    g_object_unref(input);
    pair.writeEnd = std::make_unique<StreamWriter>(fds[1]);
    return pair;
}

} // namespace varnel::platform
