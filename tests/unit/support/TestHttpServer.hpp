#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServer SoupServer;

namespace varnel::test {

// An HTTP server on 127.0.0.1 at a port of its own choosing, run on its own thread so that a
// blocked main thread cannot stall it. Paths:
//   /hello       200 "hello world" (text/plain; charset=utf-8)
//   /echo-body   200 with the request body
//   /redirect    302 to /hello;  /redirect-to?URL  302 to URL
//   /stream      200 chunked: "first part", then waits until the client goes away
//   /never       never answers
//   /set-cookie  sets the cookie flavour=oat;  /show-cookie  answers the Cookie header
class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();

    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    int port() const { return m_port; }

    struct Seen {
        std::string method;
        std::string path;
        std::string body;
        std::string cookie;
    };
    std::vector<Seen> requests() const;
    size_t requestCount() const;
    bool streamAborted() const { return m_streamAborted; }

    struct State;

private:
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    SoupServer* m_server = nullptr;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started = false;
    mutable std::mutex m_seenMutex;
    std::vector<Seen> m_seen;
    std::atomic<bool> m_streamAborted { false };
};

} // namespace varnel::test
