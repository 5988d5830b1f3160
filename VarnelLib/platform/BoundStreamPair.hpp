#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

typedef struct _GInputStream GInputStream;

namespace varnel::platform {

// A request body read from a stream as the connection sends it.
class UrlBodyStream {
public:
    // Takes its own reference to the stream; contentLength -1 sends the body chunked.
    UrlBodyStream(GInputStream* stream, int64_t contentLength);
    ~UrlBodyStream();
    UrlBodyStream(const UrlBodyStream&) = delete;
    UrlBodyStream& operator=(const UrlBodyStream&) = delete;

    GInputStream* stream() const { return m_stream; }
    int64_t contentLength() const { return m_contentLength; }

private:
    GInputStream* m_stream;
    int64_t m_contentLength;
};

// The write end of a bound pair; used by one background job.
class StreamWriter {
public:
    explicit StreamWriter(int fd);
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Writes what fits, waiting while the buffer is full; the bytes written, or -1 on error
    // (then lastError() holds the errno value, EPIPE when the reader has gone).
    int64_t write(const void* data, size_t size);
    int lastError() const { return m_lastError; }
    void close();

private:
    int m_fd;
    int m_lastError = 0;
};

// Two connected streams through a buffer of a given size: what the writer writes, the body
// stream reads.
struct BoundStreamPair {
    static std::optional<BoundStreamPair> make(size_t bufferSize, int64_t contentLength);

    std::shared_ptr<UrlBodyStream> readEnd;
    std::unique_ptr<StreamWriter> writeEnd;
};

} // namespace varnel::platform
