/*
 * Loads URLs with libsoup in two ways: asynchronously through UrlConnection, whose State sends one
 * message at a time and posts delegate calls to the main run loop, or synchronously through
 * sendSynchronousRequest with a session of its own. Both ways first ask the registered UrlProtocol
 * handlers, newest first, and build a libsoup message only when none accepts the request.
 * Redirects are followed here, not by libsoup, by rebuilding the request for each hop up to a
 * fixed count. The handlers, the cookie jar tied to the current platform's library folder and the
 * shared asynchronous session live in one mutex-guarded LoadingState.
 */
#include "platform/UrlLoading.hpp"

#include "platform/AppHome.hpp"
#include "platform/BoundStreamPair.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <libsoup/soup.h>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel::platform {

namespace {

// Both paths allow 20 redirects and fail when the 21st response is also a redirect.
constexpr int kMaximumRedirects = 20;
// Each asynchronous read asks for at most this many bytes, so each didReceiveData carries at most
// 64 KiB.
constexpr gsize kReadChunkSize = 64 * 1024;
const GUriFlags kHttpUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

bool isHttpUri(GUri* uri)
{
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    // Only http and https with a non-empty host pass; other parsed URLs are reported as
    // unsupported.
    return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https")) && host && *host;
}

struct LoadingState {
    std::mutex mutex;
    std::vector<std::shared_ptr<UrlProtocol>> protocols;
    SoupCookieJar* jar = nullptr;
    std::string jarPath;
    SoupSession* session = nullptr; // the asynchronous session, main thread only
    SoupCookieJar* sessionJar = nullptr;
};

LoadingState& loading()
{
    static LoadingState* state = new LoadingState; // never destroyed: loading threads may outlive main
    return *state;
}

std::string currentCookiePath()
{
    // The path is empty when no platform is current, and cookieJarLocked then makes a jar with no
    // database file.
    return Platform::hasCurrent() ? Platform::current().home().library() + "/Cookies.sqlite" : std::string();
}

// The jar for the current platform; made again when the platform (its home) changed.
SoupCookieJar* cookieJarLocked(LoadingState& state)
{
    // The caller must hold the state mutex. When the current platform's library path has changed,
    // the old jar is released and a jar backed by a database at the new path is opened.
    const std::string path = currentCookiePath();
    if (state.jar && state.jarPath == path)
        return state.jar;
    if (state.jar)
        g_object_unref(state.jar);
    state.jar = path.empty() ? soup_cookie_jar_new() : soup_cookie_jar_db_new(path.c_str(), FALSE);
    state.jarPath = path;
    return state.jar;
}

SoupSession* mainSession()
{
    // The session is made once, but its jar is checked on every call. When cookieJarLocked has
    // replaced the jar, the old jar feature is removed before the new one is added, so the session
    // never carries two jars.
    auto& state = loading();
    std::lock_guard lock(state.mutex);
    if (!state.session)
        state.session = soup_session_new();
    SoupCookieJar* jar = cookieJarLocked(state);
    if (state.sessionJar != jar) {
        if (state.sessionJar)
            soup_session_remove_feature(state.session, SOUP_SESSION_FEATURE(state.sessionJar));
        soup_session_add_feature(state.session, SOUP_SESSION_FEATURE(jar));
        state.sessionJar = jar;
    }
    return state.session;
}

UrlError errorFrom(const GError* error)
{
    UrlError answer;
    answer.description = error ? error->message : "unknown error";
    if (!error)
        return answer;
    // Cancellation and timeout are tested before the general G_IO_ERROR test because they are in
    // the same domain. An error matching none of the tests keeps UrlError's default code, and a
    // null error gives "unknown error".
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        answer.code = UrlError::Cancelled;
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        answer.code = UrlError::TimedOut;
    else if (error->domain == G_TLS_ERROR)
        answer.code = UrlError::SecureConnectionFailed;
    else if (g_error_matches(error, SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS))
        answer.code = UrlError::TooManyRedirects;
    else if (error->domain == G_RESOLVER_ERROR || error->domain == G_IO_ERROR)
        answer.code = UrlError::CannotConnectToHost;
    return answer;
}

UrlError makeError(UrlError::Code code, std::string description)
{
    return UrlError { code, std::move(description) };
}

// A message for the request, or nothing when its URL is not one libsoup can send.
SoupMessage* makeMessage(const UrlRequest& request)
{
    // The URL is parsed with the same flags as messageIsValid uses; this still returns nothing if
    // libsoup cannot build a message, for example from the method.
    GUri* uri = g_uri_parse(request.url.c_str(), kHttpUriFlags, nullptr);
    if (!uri)
        return nullptr;
    SoupMessage* message = nullptr;
    if (isHttpUri(uri))
        message = soup_message_new_from_uri(request.method.c_str(), uri);
    g_uri_unref(uri);
    if (!message)
        return nullptr;

    // libsoup hands 3xx answers back unchanged, so redirectRequest applies its own method rules
    // and the redirect count.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    if (!request.shouldHandleCookies)
        soup_message_disable_feature(message, SOUP_TYPE_COOKIE_JAR);

    // Content-Type is given to the body setter. The header loop skips it when there is a body so
    // that it is not added a second time, and it always skips Content-Length because the length
    // comes from the body.
    const auto contentType = request.header("Content-Type");
    const char* type = contentType ? contentType->c_str() : nullptr;
    bool hasBody = false;
    // A body stream takes precedence over byte content when a request has both.
    if (request.bodyStream) {
        soup_message_set_request_body(
            message, type, request.bodyStream->stream(), request.bodyStream->contentLength());
        hasBody = true;
    } else if (!request.body.empty()) {
        GBytes* bytes = g_bytes_new(request.body.data(), request.body.size());
        soup_message_set_request_body_from_bytes(message, type, bytes);
        g_bytes_unref(bytes);
        hasBody = true;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0)
            continue;
        if (hasBody && g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            continue;
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    return message;
}

bool messageIsValid(const UrlRequest& request, UrlError& error)
{
    // Separates a URL that does not parse (BadURL) from one that parses but is not http or https
    // with a host (UnsupportedURL).
    GUri* uri = g_uri_parse(request.url.c_str(), kHttpUriFlags, nullptr);
    if (!uri) {
        error = makeError(UrlError::BadURL, "bad URL: " + request.url);
        return false;
    }
    const bool http = isHttpUri(uri);
    g_uri_unref(uri);
    if (!http)
        error = makeError(UrlError::UnsupportedURL, "unsupported URL: " + request.url);
    return http;
}

UrlResponse responseFrom(SoupMessage* message)
{
    UrlResponse response;
    // libsoup does not follow redirects here, so this is the URL of the hop just sent.
    gchar* url = g_uri_to_string(soup_message_get_uri(message));
    response.url = url;
    g_free(url);
    response.statusCode = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    GHashTable* params = nullptr;
    if (const char* type = soup_message_headers_get_content_type(headers, &params)) {
        response.mimeType = type;
        // The charset comes from the Content-Type parameters. The expected length is set only when
        // the response declares Content-Length; otherwise it stays at UrlResponse's default.
        if (const char* charset = params ? static_cast<const char*>(g_hash_table_lookup(params, "charset")) : nullptr)
            response.textEncodingName = charset;
    }
    if (params)
        g_hash_table_destroy(params);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        response.expectedContentLength = soup_message_headers_get_content_length(headers);
    // The lambda captures nothing so that it converts to a C callback; headers are appended in the
    // order libsoup visits them.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer list) {
            static_cast<HeaderList*>(list)->emplace_back(name, value);
        },
        &response.headers);
    return response;
}

// The request a redirect answer leads to, or nothing when the answer is final.
std::optional<UrlRequest> redirectRequest(const UrlRequest& request, const UrlResponse& response)
{
    const int status = response.statusCode;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const auto location = response.header("Location");
    if (!location)
        return std::nullopt;
    gchar* target = g_uri_resolve_relative(response.url.c_str(), location->c_str(), kHttpUriFlags, nullptr);
    if (!target)
        return std::nullopt;
    UrlRequest next = request;
    next.url = target;
    g_free(target);
    // A 303 always becomes GET; a 301 or 302 becomes GET only for a POST; a 307 or 308 keeps the
    // method and body. A POST answered by 302 is resent as GET without body, Content-Type or
    // Content-Length, while a PUT answered by 302 stays a PUT.
    const bool becomesGet = status == 303 || ((status == 301 || status == 302) && request.method == "POST");
    if (becomesGet) {
        next.method = "GET";
        next.body.clear();
        next.bodyStream.reset();
        std::erase_if(next.headers, [](const auto& header) {
            return g_ascii_strcasecmp(header.first.c_str(), "Content-Type") == 0
                || g_ascii_strcasecmp(header.first.c_str(), "Content-Length") == 0;
        });
    } else if (request.bodyStream) {
        return std::nullopt; // a streamed body cannot be sent twice: the redirect answer is final
    }
    return next;
}

int64_t expectedBodyLength(const UrlRequest& request)
{
    // The total used in upload progress: the stream's declared length or the size of the byte
    // body.
    return request.bodyStream ? request.bodyStream->contentLength() : static_cast<int64_t>(request.body.size());
}

} // namespace

// ---- asynchronous connection ------------------------------------------------------------

struct UrlConnection::State : std::enable_shared_from_this<UrlConnection::State> {
    // Cleared by ~UrlConnection, so events posted earlier are dropped when they run.
    UrlConnection* owner = nullptr;
    UrlConnectionDelegate* delegate = nullptr;
    UrlRequest current;
    // One cancellable serves the State's whole life. fail and cancel trigger it, which aborts the
    // pending send or read so that its callback sees the State is no longer wanted.
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    // The handler id is kept so dropMessage can disconnect it before releasing the message,
    // because the handler receives a plain State pointer.
    gulong wroteBodySignal = 0;
    guint timeoutSource = 0;
    std::shared_ptr<UrlProtocol> protocol;
    int redirects = 0;
    int64_t totalWritten = 0;
    bool started = false;
    bool cancelled = false;
    bool ended = false; // the final event is on its way; later events are dropped

    ~State()
    {
        dropMessage();
        stopTimer();
        g_object_unref(cancellable);
    }

    using Event = std::function<void(UrlConnectionDelegate&, UrlConnection&)>;

    // Delegate calls go through the main run loop so that they never run nested inside a
    // synchronous script evaluation, and keep their order.
    void deliver(Event event)
    {
        // The posted closure holds a shared_ptr, which keeps the State alive until the closure
        // runs. cancelled, owner and delegate are checked when it runs rather than when it is
        // posted, so a later cancel still suppresses it.
        RunLoop::postToMain([self = shared_from_this(), event = std::move(event)] {
            if (!self->cancelled && self->owner && self->delegate)
                event(*self->delegate, *self->owner);
        });
    }

    void finish()
    {
        // finish does not check ended itself; its callers reach it only while the State is still
        // wanted.
        ended = true;
        stopTimer();
        deliver([](UrlConnectionDelegate& delegate, UrlConnection& connection) { delegate.didFinishLoading(connection); });
    }

    void fail(UrlError error)
    {
        // Only the first failure is reported, so a timeout racing with a read error yields one
        // didFailWithError. Cancelling then makes pending I/O callbacks discard their results.
        if (ended)
            return;
        ended = true;
        stopTimer();
        g_cancellable_cancel(cancellable);
        deliver([error = std::move(error)](UrlConnectionDelegate& delegate, UrlConnection& connection) {
            delegate.didFailWithError(connection, error);
        });
    }

    bool stillWanted() const { return !cancelled && !ended; }

    void begin()
    {
        // Handlers are asked before URL validation, so a handler can serve URLs libsoup would
        // reject. This runs again on each redirect hop.
        if (auto handler = UrlLoading::protocolForRequest(current)) {
            answerWith(std::move(handler));
            return;
        }
        UrlError error;
        if (!messageIsValid(current, error)) {
            fail(std::move(error));
            return;
        }
        // The previous hop's message is released and its signal disconnected before the next one
        // is made.
        dropMessage();
        message = makeMessage(current);
        if (!message) {
            fail(makeError(UrlError::BadURL, "bad URL: " + current.url));
            return;
        }
        // The signal handler gets a plain pointer; the State stays alive during the send because
        // hold() gives onSent an owning pointer.
        wroteBodySignal = g_signal_connect(message, "wrote-body-data", G_CALLBACK(onWroteBodyData), this);
        restartTimer();
        soup_session_send_async(mainSession(), message, G_PRIORITY_DEFAULT, cancellable, onSent, hold());
    }

    void answerWith(std::shared_ptr<UrlProtocol> handler)
    {
        protocol = std::move(handler);
        // startLoading answers at once. The answer is shared between the posted events so its body
        // is not copied for each event. The posts run in order: response, data only when the body
        // is not empty, then finish.
        auto answer = std::make_shared<UrlProtocolAnswer>(protocol->startLoading(current));
        deliver([answer](UrlConnectionDelegate& delegate, UrlConnection& connection) {
            delegate.didReceiveResponse(connection, answer->response);
        });
        if (!answer->body.empty())
            deliver([answer](UrlConnectionDelegate& delegate, UrlConnection& connection) {
                delegate.didReceiveData(connection, answer->body);
            });
        finish();
    }

    void cancel()
    {
        // Cancelling sends no delegate event: the cancelled flag makes every pending and later
        // delivery drop itself.
        if (cancelled)
            return;
        cancelled = true;
        stopTimer();
        g_cancellable_cancel(cancellable);
        if (protocol)
            protocol->stopLoading(current);
    }

    // A heap-allocated shared_ptr travels as the gpointer of a GLib callback and keeps the State
    // alive until that callback runs; each hold must be matched by exactly one release.
    gpointer hold() { return new std::shared_ptr<State>(shared_from_this()); }
    static std::shared_ptr<State> release(gpointer data)
    {
        auto* held = static_cast<std::shared_ptr<State>*>(data);
        auto state = std::move(*held);
        delete held;
        return state;
    }

    static void onWroteBodyData(SoupMessage*, guint chunkSize, gpointer data)
    {
        auto* self = static_cast<State*>(data);
        if (!self->stillWanted())
            return;
        self->restartTimer();
        self->totalWritten += chunkSize;
        const int64_t total = self->totalWritten;
        const int64_t expected = expectedBodyLength(self->current);
        // With 128 bytes expected and two 64-byte chunks written, the delegate sees (64, 64, 128)
        // and then (64, 128, 128).
        self->deliver([chunkSize, total, expected](UrlConnectionDelegate& delegate, UrlConnection& connection) {
            delegate.didSendBodyData(connection, chunkSize, total, expected);
        });
    }

    static void onSent(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto self = release(data);
        GError* error = nullptr;
        GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        // A result that is no longer wanted is discarded; a stream that did arrive is closed so
        // its resources are freed.
        if (!self->stillWanted()) {
            g_clear_error(&error);
            if (body)
                closeQuietly(body);
            return;
        }
        if (!body) {
            self->fail(errorFrom(error));
            g_error_free(error);
            return;
        }
        self->restartTimer();
        UrlResponse response = responseFrom(self->message);
        // The redirect response's body is closed unread, and begin reruns the handler check and
        // validation for the new URL.
        if (auto next = redirectRequest(self->current, response)) {
            closeQuietly(body);
            if (++self->redirects > kMaximumRedirects) {
                self->fail(makeError(UrlError::TooManyRedirects, "too many redirects"));
                return;
            }
            self->current = std::move(*next);
            self->begin();
            return;
        }
        // The response is posted before the first read, so data events always follow it.
        self->deliver([response = std::move(response)](UrlConnectionDelegate& delegate, UrlConnection& connection) {
            delegate.didReceiveResponse(connection, response);
        });
        self->readNext(body);
    }

    void readNext(GInputStream* body)
    {
        g_input_stream_read_bytes_async(body, kReadChunkSize, G_PRIORITY_DEFAULT, cancellable, onRead, hold());
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto self = release(data);
        GInputStream* body = G_INPUT_STREAM(source);
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(body, result, &error);
        // A failed read or an unwanted State closes the stream; a failure is reported only while
        // the State is still wanted.
        if (!self->stillWanted() || !bytes) {
            if (!bytes && self->stillWanted())
                self->fail(errorFrom(error));
            g_clear_error(&error);
            if (bytes)
                g_bytes_unref(bytes);
            closeQuietly(body);
            return;
        }
        gsize size = 0;
        const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // A zero-length read marks the end of the body.
        if (size == 0) {
            g_bytes_unref(bytes);
            closeQuietly(body);
            self->finish();
            return;
        }
        self->restartTimer();
        // The chunk is copied into a string because the bytes are released right after posting.
        self->deliver([text = std::string(chunk, size)](UrlConnectionDelegate& delegate, UrlConnection& connection) {
            delegate.didReceiveData(connection, text);
        });
        g_bytes_unref(bytes);
        self->readNext(body);
    }

    // Takes over the stream reference.
    static void closeQuietly(GInputStream* body)
    {
        // The close is fire-and-forget with no callback, and this reference is dropped at once.
        g_input_stream_close_async(body, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        g_object_unref(body);
    }

    void restartTimer()
    {
        stopTimer();
        // A timeout of zero or less means 60 s. Milliseconds round up, so 0.0015 s gives 2 ms. The
        // timer restarts on each sign of progress, so it limits idle time, not total time.
        const double seconds = current.timeoutInterval > 0 ? current.timeoutInterval : 60.0;
        // A weak_ptr keeps a pending timer from holding the State alive; the destroy notify frees
        // it when the source fires or is removed.
        timeoutSource = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::ceil(seconds * 1000)),
            onTimeout, new std::weak_ptr<State>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    }

    void stopTimer()
    {
        if (timeoutSource)
            g_source_remove(timeoutSource);
        timeoutSource = 0;
    }

    static gboolean onTimeout(gpointer data)
    {
        if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock()) {
            // Returning G_SOURCE_REMOVE ends the source, so the id is cleared first and stopTimer
            // will not remove it again.
            self->timeoutSource = 0;
            if (self->stillWanted())
                self->fail(makeError(UrlError::TimedOut, "the request timed out"));
        }
        return G_SOURCE_REMOVE;
    }

    void dropMessage()
    {
        if (!message)
            return;
        if (wroteBodySignal)
            g_signal_handler_disconnect(message, wroteBodySignal);
        wroteBodySignal = 0;
        g_object_unref(message);
        message = nullptr;
    }
};

UrlConnection::UrlConnection(UrlRequest request, UrlConnectionDelegate* delegate)
    : m_request(std::move(request))
    , m_state(std::make_shared<State>())
{
    // current starts as a copy of m_request; redirects then change current while m_request keeps
    // the request as given.
    m_state->owner = this;
    m_state->delegate = delegate;
    m_state->current = m_request;
}

UrlConnection::~UrlConnection()
{
    // Cancels and clears owner so that deliveries already posted are dropped; the State itself may
    // live on while GLib callbacks still hold it.
    m_state->cancel();
    m_state->owner = nullptr;
}

std::unique_ptr<UrlConnection> UrlConnection::start(UrlRequest request, UrlConnectionDelegate* delegate)
{
    auto connection = std::make_unique<UrlConnection>(std::move(request), delegate);
    connection->start();
    return connection;
}

void UrlConnection::start()
{
    // Starts at most once, and never after a cancel.
    if (m_state->started || m_state->cancelled)
        return;
    m_state->started = true;
    m_state->begin();
}

void UrlConnection::cancel()
{
    m_state->cancel();
}

// ---- synchronous requests ---------------------------------------------------------------

namespace {

// Cancels a request when its deadline passes.
class Deadline {
public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : m_thread([this, cancellable, timeout] {
            std::unique_lock lock(m_mutex);
            // The predicate guards against spurious wake-ups and against a destructor that set
            // m_finished before the thread began waiting.
            if (!m_done.wait_for(lock, timeout, [this] { return m_finished; })) {
                m_passed = true;
                g_cancellable_cancel(cancellable);
            }
        })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // Joining here means the cancellable is not touched once the Deadline is destroyed.
        m_thread.join();
    }
    bool passed()
    {
        std::lock_guard lock(m_mutex);
        return m_passed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_passed = false;
    // Declared last so the mutex and condition variable exist before the thread starts using them.
    std::thread m_thread;
};

UrlSyncResult sendOnce(SoupSession* session, const UrlRequest& request, GCancellable* cancellable, Deadline& deadline)
{
    UrlSyncResult result;
    UrlError invalid;
    if (!messageIsValid(request, invalid)) {
        result.error = invalid;
        return result;
    }
    SoupMessage* message = makeMessage(request);
    if (!message) {
        result.error = makeError(UrlError::BadURL, "bad URL: " + request.url);
        return result;
    }
    GError* error = nullptr;
    // Blocks until the whole body has been read or the call fails.
    GBytes* body = soup_session_send_and_read(session, message, cancellable, &error);
    if (!body) {
        // The deadline is checked first because its cancellation surfaces as a cancelled error.
        result.error = deadline.passed() ? makeError(UrlError::TimedOut, "the request timed out") : errorFrom(error);
        g_error_free(error);
    } else {
        result.response = responseFrom(message);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        // An empty body may give a null data pointer.
        result.body.assign(data ? data : "", size);
        g_bytes_unref(body);
    }
    g_object_unref(message);
    return result;
}

} // namespace

UrlSyncResult UrlLoading::sendSynchronousRequest(const UrlRequest& original, std::chrono::milliseconds timeout)
{
    GCancellable* cancellable = g_cancellable_new();
    // libsoup's timeouts take whole seconds, rounded up with a minimum of 1: 1500 ms gives 2 s,
    // and 0 ms gives 1 s. The Deadline applies the exact milliseconds to the whole call, across
    // all redirects.
    const guint timeoutSeconds = static_cast<guint>(std::max<int64_t>(1, (timeout.count() + 999) / 1000));
    SoupSession* session = soup_session_new_with_options("timeout", timeoutSeconds, "idle-timeout", timeoutSeconds, nullptr);
    // The session shares the cookie jar used by the asynchronous path.
    soup_session_add_feature(session, SOUP_SESSION_FEATURE(cookieJar()));

    UrlSyncResult result;
    {
        Deadline deadline(cancellable, timeout);
        UrlRequest request = original;
        for (int redirects = 0;; ++redirects) {
            if (auto handler = protocolForRequest(request)) {
                UrlProtocolAnswer answer = handler->startLoading(request);
                // A handler's answer ends the loop: it is not checked for redirects.
                result = UrlSyncResult { std::move(answer.response), std::move(answer.body), std::nullopt };
                break;
            }
            result = sendOnce(session, request, cancellable, deadline);
            // A missing response means an error was recorded, which ends the loop.
            if (!result.response)
                break;
            auto next = redirectRequest(request, *result.response);
            if (!next)
                break;
            if (redirects >= kMaximumRedirects) {
                result = UrlSyncResult { std::nullopt, {}, makeError(UrlError::TooManyRedirects, "too many redirects") };
                break;
            }
            request = std::move(*next);
        }
    }
    // The session and cancellable are released only after the Deadline's destructor has joined its
    // thread at the end of the block above.
    g_object_unref(session);
    g_object_unref(cancellable);
    return result;
}

// ---- registry and cookies ---------------------------------------------------------------

void UrlLoading::registerProtocol(std::shared_ptr<UrlProtocol> protocol)
{
    auto& state = loading();
    std::lock_guard lock(state.mutex);
    // Later registrations take precedence in protocolForRequest. Duplicates are kept, and
    // unregisterProtocol removes every copy.
    state.protocols.push_back(std::move(protocol));
}

void UrlLoading::unregisterProtocol(const std::shared_ptr<UrlProtocol>& protocol)
{
    auto& state = loading();
    std::lock_guard lock(state.mutex);
    std::erase(state.protocols, protocol);
}

std::shared_ptr<UrlProtocol> UrlLoading::protocolForRequest(const UrlRequest& request)
{
    // The list is copied under the lock and queried without it, so canInitWithRequest can register
    // or unregister handlers without deadlocking.
    std::vector<std::shared_ptr<UrlProtocol>> protocols;
    {
        auto& state = loading();
        std::lock_guard lock(state.mutex);
        protocols = state.protocols;
    }
    for (auto it = protocols.rbegin(); it != protocols.rend(); ++it)
        if ((*it)->canInitWithRequest(request))
            return *it;
    return nullptr;
}

SoupCookieJar* UrlLoading::cookieJar()
{
    auto& state = loading();
    std::lock_guard lock(state.mutex);
    return cookieJarLocked(state);
}

std::string UrlLoading::cookieStoragePath()
{
    return currentCookiePath();
}

void UrlLoading::resetForTesting()
{
    // Releases the session and jar; the next mainSession or cookieJar call makes new ones.
    // sessionJar is only cleared because it pointed at the released jar.
    auto& state = loading();
    std::lock_guard lock(state.mutex);
    state.protocols.clear();
    if (state.session)
        g_object_unref(state.session);
    state.session = nullptr;
    state.sessionJar = nullptr;
    if (state.jar)
        g_object_unref(state.jar);
    state.jar = nullptr;
    state.jarPath.clear();
}

} // namespace varnel::platform
