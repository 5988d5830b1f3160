#pragma once

#include "platform/UrlRequest.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _SoupCookieJar SoupCookieJar;

namespace varnel::platform {

// A complete answer that a protocol handler gives for a request it took.
struct UrlProtocolAnswer {
    UrlResponse response;
    std::string body;
    bool allowedInCache = false;
};

// A handler that sees every request before it is loaded and may answer it itself.
class UrlProtocol {
public:
    virtual ~UrlProtocol() = default;
    // Any thread. True: the handler answers the request through startLoading.
    virtual bool canInitWithRequest(const UrlRequest& request) = 0;
    virtual UrlProtocolAnswer startLoading(const UrlRequest& request) = 0;
    virtual void stopLoading(const UrlRequest&) { }
};

struct UrlError {
    enum Code {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotConnectToHost = -1004,
        TooManyRedirects = -1007,
        SecureConnectionFailed = -1200,
    };
    int code = Unknown;
    std::string description;
};

class UrlConnection;

// Receives a connection's events on the main thread, in this order: one response, data chunks,
// then either didFinishLoading or didFailWithError. Upload progress comes before the response.
class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;
    virtual void didReceiveResponse(UrlConnection&, const UrlResponse&) { }
    virtual void didReceiveData(UrlConnection&, std::string_view) { }
    virtual void didSendBodyData(UrlConnection&, int64_t /*bytesWritten*/, int64_t /*totalBytesWritten*/,
        int64_t /*totalBytesExpectedToWrite*/) { }
    virtual void didFinishLoading(UrlConnection&) { }
    virtual void didFailWithError(UrlConnection&, const UrlError&) { }
};

// One asynchronous request, started on the main thread. After cancel (or destruction) the
// delegate hears nothing more and the transfer stops.
class UrlConnection {
public:
    UrlConnection(UrlRequest request, UrlConnectionDelegate* delegate);
    ~UrlConnection();
    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    static std::unique_ptr<UrlConnection> start(UrlRequest request, UrlConnectionDelegate* delegate);
    void start();
    void cancel();
    const UrlRequest& originalRequest() const { return m_request; }

    struct State;

private:
    UrlRequest m_request;
    std::shared_ptr<State> m_state;
};

struct UrlSyncResult {
    std::optional<UrlResponse> response;
    std::string body;
    std::optional<UrlError> error;
};

// The process's URL loading system: protocol handlers first, then HTTP through libsoup with one
// shared cookie jar.
class UrlLoading {
public:
    static void registerProtocol(std::shared_ptr<UrlProtocol> protocol);
    static void unregisterProtocol(const std::shared_ptr<UrlProtocol>& protocol);
    // The handler that takes the request, if any (asked in registration order, latest first).
    static std::shared_ptr<UrlProtocol> protocolForRequest(const UrlRequest& request);

    // Blocks the calling thread until the answer is complete, the request fails, or the timeout
    // passes (then the error is TimedOut).
    static UrlSyncResult sendSynchronousRequest(const UrlRequest& request, std::chrono::milliseconds timeout);

    // The jar every request shares; kept in the current platform's Library/Cookies.sqlite
    // (the file WebKit's persistent cookie storage can use too), in memory without a platform.
    static SoupCookieJar* cookieJar();
    static std::string cookieStoragePath();

    // Tests only: forgets the handlers, the session and the cookie jar.
    static void resetForTesting();
};

} // namespace varnel::platform
