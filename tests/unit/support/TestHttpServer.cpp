/*
 * Runs a libsoup HTTP server on its own thread and GLib context, bound to loopback on a port the
 * system picks. The handler records each request under a mutex and then routes it by path, so
 * tests can inspect the traffic from the main thread. The streaming route keeps adding chunks from
 * a timer on the server context until the abort signal marks the client as gone. The constructor
 * blocks until the server thread has tried to listen. The destructor quits that loop and joins the
 * thread, which disconnects and frees the server on the thread that made it.
 */
#include "support/TestHttpServer.hpp"

#include <libsoup/soup.h>

namespace varnel::test {

namespace {

void answer(SoupServerMessage* message, int status, const std::string& type, const std::string& body)
{
    soup_server_message_set_status(message, status, nullptr);
    // SOUP_MEMORY_COPY copies the body, so the caller's string may go away right after.
    soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

} // namespace

struct TestHttpServer::State {
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* server = static_cast<TestHttpServer*>(data);
        SoupMessageBody* requestBody = soup_server_message_get_request_body(message);
        SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(message);
        const char* cookie = soup_message_headers_get_one(requestHeaders, "Cookie");
        // A null request body or missing Cookie header becomes an empty string; the record is
        // stored before routing, so unknown paths are counted as well.
        Seen seen { soup_server_message_get_method(message), path,
            std::string(requestBody->data ? requestBody->data : "", requestBody->length), cookie ? cookie : "" };
        {
            std::lock_guard lock(server->m_seenMutex);
            server->m_seen.push_back(seen);
        }
        const std::string route = path;
        SoupMessageHeaders* responseHeaders = soup_server_message_get_response_headers(message);
        if (route == "/hello") {
            answer(message, 200, "text/plain; charset=utf-8", "hello world");
        } else if (route == "/echo-body") {
            answer(message, 200, "application/octet-stream", seen.body);
        } else if (route == "/redirect") {
            // A relative location, which the client resolves against this server.
            soup_server_message_set_redirect(message, 302, "/hello");
        } else if (route == "/redirect-to") {
            const char* query = g_uri_get_query(soup_server_message_get_uri(message));
            // The whole query string becomes the target; with no query it redirects to the root.
            soup_server_message_set_redirect(message, 302, query ? query : "/");
        } else if (route == "/stream") {
            soup_server_message_set_status(message, 200, nullptr);
            soup_message_headers_set_encoding(responseHeaders, SOUP_ENCODING_CHUNKED);
            // Chunked encoding keeps the response open; the first 10 bytes are queued now.
            soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, "first part", 10);
            keepStreaming(server, message);
        } else if (route == "/never") {
            // Paused with nothing to resume it, so the client waits until its own timeout.
            soup_server_message_pause(message);
        } else if (route == "/set-cookie") {
            soup_message_headers_append(responseHeaders, "Set-Cookie", "flavour=oat; Path=/");
            answer(message, 200, "text/plain", "set");
        } else if (route == "/show-cookie") {
            answer(message, 200, "text/plain", seen.cookie);
        } else {
            answer(message, 404, "text/plain", "not found");
        }
    }

    // Sends a further chunk every 50 ms until the client goes away.
    static void keepStreaming(TestHttpServer* server, SoupServerMessage* message)
    {
        struct Ticks {
            TestHttpServer* server;
            SoupServerMessage* message;
            // At most 400 more ticks, about 20 seconds at one every 50 ms, before the timer stops
            // by itself.
            int left = 400;
        };
        GSource* timer = g_timeout_source_new(50);
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                auto* ticks = static_cast<Ticks*>(data);
                // Stops as soon as the abort flag is set or the tick budget runs out.
                if (ticks->server->m_streamAborted || --ticks->left <= 0)
                    return G_SOURCE_REMOVE;
                soup_message_body_append(soup_server_message_get_response_body(ticks->message), SOUP_MEMORY_STATIC, "more", 4);
                // Each tick appends a chunk and unpauses the message so libsoup writes it out.
                soup_server_message_unpause(ticks->message);
                return G_SOURCE_CONTINUE;
            },
            new Ticks { server, SOUP_SERVER_MESSAGE(g_object_ref(message)) },
            [](gpointer data) {
                auto* ticks = static_cast<Ticks*>(data);
                g_object_unref(ticks->message);
                delete ticks;
            });
        // Attaching to the server's context makes the callback run on the server thread; the
        // context keeps the source alive after this unref.
        g_source_attach(timer, server->m_context);
        g_source_unref(timer);
    }

    static void aborted(SoupServer*, SoupServerMessage* message, gpointer data)
    {
        // Only an aborted /stream request sets the flag that streamAborted reports.
        if (std::string(g_uri_get_path(soup_server_message_get_uri(message))) == "/stream")
            static_cast<TestHttpServer*>(data)->m_streamAborted = true;
    }
};

TestHttpServer::TestHttpServer()
{
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    m_thread = std::thread([this] {
        // Made thread default so that the server's sockets and sources attach to this context
        // instead of the test's main one.
        g_main_context_push_thread_default(m_context);
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, State::handle, this, nullptr);
        g_signal_connect(m_server, "request-aborted", G_CALLBACK(State::aborted), this);
        GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
        // Port 0 lets the system pick a free port, which is then read back from the server's URIs.
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GError* error = nullptr;
        if (soup_server_listen(m_server, address, static_cast<SoupServerListenOptions>(0), &error)) {
            GSList* uris = soup_server_get_uris(m_server);
            if (uris)
                m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        } else {
            // On failure m_port stays 0, and the thread still signals start so the constructor
            // does not hang.
            g_error_free(error);
        }
        g_object_unref(address);
        g_object_unref(loopback);
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under m_mutex before notifying, so the waiting constructor cannot
            // miss the wake-up.
            m_started = true;
        }
        m_ready.notify_all();
        // Serves requests until the destructor quits the loop.
        g_main_loop_run(m_loop);
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
        g_main_context_pop_thread_default(m_context);
    });
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_started; });
}

TestHttpServer::~TestHttpServer()
{
    // Quitting from another thread wakes the loop; the server thread then disconnects and frees
    // the server before join returns.
    g_main_loop_quit(m_loop);
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

std::string TestHttpServer::url(const std::string& path, const std::string& host) const
{
    return "http://" + host + ":" + std::to_string(m_port) + path;
}

std::vector<TestHttpServer::Seen> TestHttpServer::requests() const
{
    std::lock_guard lock(m_seenMutex);
    // Returns a copy, so the caller can read it while the server thread keeps appending.
    return m_seen;
}

size_t TestHttpServer::requestCount() const
{
    std::lock_guard lock(m_seenMutex);
    return m_seen.size();
}

} // namespace varnel::test
