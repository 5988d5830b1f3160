/*
 * Hosts the container's pages in a WebKitGTK view and serves the bundle's web folder under the app
 * scheme, with each scheme request offered first to the app scheme handler and then answered from
 * disk. The constructor builds the web context and view, registers the scheme, and connects the
 * signal callbacks that report navigation and load progress to the delegate. Those callbacks share
 * m_loadFailed, which load-changed and load-failed use together to decide whether a finished load
 * counts as success. Script evaluation is asynchronous in WebKit and is turned synchronous here by
 * spinning the default main context until an answer or a time-out.
 */
#include "platform/linux/WebKitWebView.hpp"

#include "platform/RunLoop.hpp"
#include "platform/VNLLog.hpp"
#include "platform/WebViewDelegate.hpp"

#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <memory>
#include <sstream>
#include <webkit2/webkit2.h>

namespace varnel::platform {

namespace {

// How long a synchronous evaluation waits for the web process before it gives up.
constexpr guint kEvaluationTimeoutMs = 30000;

// Shared between the waiting caller and the completion callback; done is polled by the loop in
// stringByEvaluatingJavaScript.
struct Evaluation {
    bool done = false;
    std::string value;
};

// Only strings, numbers and booleans become text; undefined, null, objects and arrays all give an
// empty string.
std::string textOfValue(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return {};
    if (!jsc_value_is_string(value) && !jsc_value_is_number(value) && !jsc_value_is_boolean(value))
        return {};
    gchar* text = jsc_value_to_string(value);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Owns the heap shared_ptr it is given and deletes it here, so the Evaluation stays alive even
// when the caller has already given up after a time-out. An error is discarded and leaves the
// value empty.
void finishEvaluation(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* evaluation = static_cast<std::shared_ptr<Evaluation>*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(reinterpret_cast<::WebKitWebView*>(source), result, &error);
    if (value) {
        (*evaluation)->value = textOfValue(value);
        g_object_unref(value);
    }
    if (error)
        g_error_free(error);
    (*evaluation)->done = true;
    delete evaluation;
}

// Any WebKit type without a counterpart, including "other", maps to NavigationType::Other.
NavigationType navigationTypeOf(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::FormResubmitted;
    default:
        return NavigationType::Other;
    }
}

// A null header set gives an empty list; repeated names are kept as separate entries.
HeaderList headersOf(SoupMessageHeaders* headers)
{
    HeaderList list;
    if (!headers)
        return list;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<HeaderList*>(data)->emplace_back(name, value);
        },
        &list);
    return list;
}

// The extension is compared case-insensitively, so "photo.PNG" gives "image/png".
std::string mimeTypeForPath(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    // Types the page relies on, fixed here so that a machine's MIME database cannot change them.
    static const std::pair<const char*, const char*> known[] = {
        { ".html", "text/html" }, { ".htm", "text/html" }, { ".js", "text/javascript" },
        { ".mjs", "text/javascript" }, { ".css", "text/css" }, { ".json", "application/json" },
        { ".svg", "image/svg+xml" }, { ".png", "image/png" }, { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" }, { ".gif", "image/gif" }, { ".wasm", "application/wasm" },
        { ".txt", "text/plain" },
    };
    for (const auto& [suffix, type] : known)
        if (g_ascii_strcasecmp(extension.c_str(), suffix) == 0)
            return type;
    // Guesses from the file name alone (no data is passed); if nothing maps to a MIME type the
    // result is "application/octet-stream".
    gboolean uncertain = FALSE;
    gchar* contentType = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    gchar* mime = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
    std::string result = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(contentType);
    return result;
}

bool readFile(const std::string& path, std::string& contents)
{
    // Reads in binary so bytes reach the page unchanged; returns false only when the file cannot
    // be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return true;
}

} // namespace

WebKitWebView::WebKitWebView(const Options& options)
    : m_options(options)
{
    // In both branches dataManager ends up holding one reference of ours, so the single unref
    // below balances either path.
    WebKitWebsiteDataManager* dataManager = nullptr;
    if (!options.dataDirectory.empty()) {
        // For example a data directory "/d" with no cache directory gives "/d/Caches".
        const std::string cache = options.cacheDirectory.empty() ? options.dataDirectory + "/Caches" : options.cacheDirectory;
        dataManager = webkit_website_data_manager_new("base-data-directory", options.dataDirectory.c_str(),
                                                      "base-cache-directory", cache.c_str(), nullptr);
        m_context = webkit_web_context_new_with_website_data_manager(dataManager);
    } else {
        m_context = webkit_web_context_new();
        dataManager = webkit_web_context_get_website_data_manager(m_context);
        g_object_ref(dataManager);
    }
    webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(dataManager),
                                            WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    g_object_unref(dataManager);

    // The callback receives this view, so every request of the scheme reaches answerSchemeRequest
    // of this object.
    webkit_web_context_register_uri_scheme(
        m_context, kAppScheme,
        [](WebKitURISchemeRequest* request, gpointer self) { handleSchemeRequest(request, self); }, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_local(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

    // The extension receives a tuple (has hosts, host list); the flag keeps "no hosts configured"
    // apart from an empty list.
    if (!options.extensionDirectory.empty()) {
        webkit_web_context_set_web_extensions_directory(m_context, options.extensionDirectory.c_str());
        GVariantBuilder hosts;
        g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
        for (const auto& host : options.externalHosts.value_or(std::vector<std::string> {}))
            g_variant_builder_add(&hosts, "s", host.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            m_context, g_variant_new("(bas)", options.externalHosts.has_value(), &hosts));
    }

    // The widget starts with a floating reference; ref_sink makes it ours, released by the unref
    // in the destructor.
    m_view = reinterpret_cast<::WebKitWebView*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, nullptr));
    g_object_ref_sink(m_view);
    const gchar* const corsAllowlist[] = { "http://*/*", "https://*/*", nullptr };
    webkit_web_view_set_cors_allowlist(m_view, corsAllowlist);

    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_developer_extras(settings, options.debug);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.debug);
    // Applies the default-constructed switches so WebKit's media settings match what switches()
    // reports from the start.
    setSwitches(m_switches);

    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&WebKitWebView::onDecidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&WebKitWebView::onLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&WebKitWebView::onLoadFailed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&WebKitWebView::onWebProcessTerminated), this);
}

// Handlers are disconnected first so that no signal emitted while the widget is removed and
// destroyed reaches this half-destroyed object.
WebKitWebView::~WebKitWebView()
{
    g_signal_handlers_disconnect_by_data(m_view, this);
    GtkWidget* view = GTK_WIDGET(m_view);
    if (GtkWidget* parent = gtk_widget_get_parent(view))
        gtk_container_remove(GTK_CONTAINER(parent), view);
    gtk_widget_destroy(view);
    g_object_unref(m_view);
    g_object_unref(m_context);
}

GtkWidget* WebKitWebView::widget() const
{
    return GTK_WIDGET(m_view);
}

// Blocks the caller while the default main context runs other events. Returns an empty string on
// time-out, on a script error, or when the result is not a string, number or boolean.
std::string WebKitWebView::stringByEvaluatingJavaScript(const std::string& script)
{
    RunLoop::HoldPostedTasks hold;
    auto evaluation = std::make_shared<Evaluation>();
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, finishEvaluation, new std::shared_ptr<Evaluation>(evaluation));
    bool timedOut = false;
    // The timer writes into a stack flag; it removes itself after firing, and is removed below
    // when the answer comes first, so it never outlives this frame.
    guint timer = g_timeout_add(
        kEvaluationTimeoutMs,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    GMainContext* context = g_main_context_default();
    while (!evaluation->done && !timedOut)
        g_main_context_iteration(context, TRUE);
    if (!timedOut)
        g_source_remove(timer);
    else
        VNLLog("WebKitWebView: script evaluation gave no answer within {} ms", kEvaluationTimeoutMs);
    return evaluation->value;
}

void WebKitWebView::loadRequest(const UrlRequest& request, std::chrono::seconds)
{
    // WebKit has no per-request time-out; its own network time-outs apply.
    m_loadFailed = false;
    // Clears the failure flag of the previous load so that this load's finish can be reported.
    webkit_web_view_load_uri(m_view, request.url.c_str());
}

void WebKitWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl)
{
    m_loadFailed = false;
    webkit_web_view_load_html(m_view, html.c_str(), baseUrl ? baseUrl->c_str() : nullptr);
}

void WebKitWebView::setSwitches(const WebViewSwitches& switches)
{
    m_switches = switches;
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_media_playback_allows_inline(settings, switches.allowsInlineMediaPlayback);
    webkit_settings_set_media_playback_requires_user_gesture(settings, switches.mediaPlaybackRequiresUserAction);
    // Page scaling, bouncing, keyboard display and incremental rendering have no WebKitGTK
    // setting; they stay switches that the container and plugins can read.
}

// The colour goes behind the web view (its window), not under the page: pages without a
// background of their own stay on WebKit's white, as they do on the phone.
void WebKitWebView::setBackgroundColor(double red, double green, double blue)
{
    // Only acts once the view sits inside a real top-level window; before that the call does
    // nothing.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(m_view));
    if (!gtk_widget_is_toplevel(top))
        return;
    // Components are truncated, not rounded: 0.5 gives 127, 1.0 gives 255.
    const std::string css = fmt::format("window {{ background-color: rgb({},{},{}); }}", static_cast<int>(red * 255),
                                        static_cast<int>(green * 255), static_cast<int>(blue * 255));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    // A new provider is added on every call; later ones win at equal priority, so the last colour
    // set shows.
    gtk_style_context_add_provider(gtk_widget_get_style_context(top), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

std::string WebKitWebView::userAgent() const
{
    const gchar* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(m_view));
    return agent ? agent : "";
}

void WebKitWebView::snapshot(const std::string& pngPath, std::function<void(bool)> done)
{
    struct Pending {
        std::string path;
        std::function<void(bool)> done;
    };
    // The Pending record is heap-allocated for the callback, which takes ownership with unique_ptr
    // and frees it after calling done.
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(reinterpret_cast<::WebKitWebView*>(source), result, &error);
            // done receives false both when no snapshot was taken and when writing the PNG fails.
            bool written = false;
            if (surface) {
                written = cairo_surface_write_to_png(surface, pending->path.c_str()) == CAIRO_STATUS_SUCCESS;
                cairo_surface_destroy(surface);
            } else {
                VNLLog("WebKitWebView: snapshot failed: {}", error ? error->message : "unknown error");
            }
            if (error)
                g_error_free(error);
            pending->done(written);
        },
        new Pending { pngPath, std::move(done) });
}

void WebKitWebView::handleSchemeRequest(WebKitURISchemeRequest* request, void* self)
{
    static_cast<WebKitWebView*>(self)->answerSchemeRequest(request);
}

// Builds a UrlRequest from the scheme request, lets the app scheme handler answer, and otherwise
// falls back to the web folder; serveFile always yields an answer, so answer is never empty when
// dereferenced.
void WebKitWebView::answerSchemeRequest(WebKitURISchemeRequest* schemeRequest)
{
    UrlRequest request;
    request.url = webkit_uri_scheme_request_get_uri(schemeRequest);
    const gchar* method = webkit_uri_scheme_request_get_http_method(schemeRequest);
    request.method = method ? method : "GET";
    request.headers = headersOf(webkit_uri_scheme_request_get_http_headers(schemeRequest));

    std::optional<LocalAnswer> answer;
    if (m_appSchemeHandler)
        answer = m_appSchemeHandler(request);
    if (!answer)
        answer = serveFile(webkit_uri_scheme_request_get_path(schemeRequest));

    GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->response.statusCode), nullptr);
    // With a MIME type "text/html" and encoding "UTF-8" the header becomes "text/html;
    // charset=UTF-8"; an empty MIME type becomes "text/plain".
    std::string contentType = answer->response.mimeType.empty() ? "text/plain" : answer->response.mimeType;
    if (!answer->response.textEncodingName.empty())
        contentType += "; charset=" + answer->response.textEncodingName;
    webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer->response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(schemeRequest, response);
    // Only the local references are dropped here, after the response has been handed to the
    // request.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Maps a URL path onto the web folder. relative_path strips the leading "/", so "/js/app.js" is
// joined under the root instead of replacing it.
std::optional<LocalAnswer> WebKitWebView::serveFile(const std::string& path) const
{
    namespace fs = std::filesystem;
    LocalAnswer answer;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(m_options.webFolderPath, error);
    const fs::path file = fs::weakly_canonical(root / fs::path(path).relative_path(), error);
    // The file counts as inside only when the error code is clear and every component of the
    // canonical root begins the canonical file path; "/../x" resolves outside and gets a 404.
    const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    const bool inside = !error && rootEnd == root.end();
    // A directory holding index.html is served as that file, e.g. "/docs" becomes
    // "/docs/index.html" by a second call.
    if (inside && fs::is_directory(file, error) && fs::is_regular_file(file / "index.html", error))
        return serveFile((fs::path(path) / "index.html").string());
    if (!inside || !fs::is_regular_file(file, error) || !readFile(file.string(), answer.body)) {
        answer.response.statusCode = 404;
        answer.response.mimeType = "text/plain";
        answer.body = "Not found: " + path;
        return answer;
    }
    answer.response.mimeType = mimeTypeForPath(file.string());
    // Every "text/" type is labelled UTF-8; other types carry no charset.
    if (answer.response.mimeType.rfind("text/", 0) == 0)
        answer.response.textEncodingName = "UTF-8";
    return answer;
}

// Response decisions return FALSE so WebKit applies its default handling. Navigation and
// new-window decisions are settled here and TRUE tells WebKit a decision was made.
int WebKitWebView::onDecidePolicy(::WebKitWebView*, void* decision, int type, void* self)
{
    auto* view = static_cast<WebKitWebView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // The extra reference keeps the decision alive while the delegate runs, which may spin the
    // main loop.
    g_object_ref(decision);
    // A new-window action is always ignored here; when allowed, decideNavigation has already
    // loaded its URL in this view.
    if (view->decideNavigation(decision, newWindow) && !newWindow)
        webkit_policy_decision_use(static_cast<WebKitPolicyDecision*>(decision));
    else
        webkit_policy_decision_ignore(static_cast<WebKitPolicyDecision*>(decision));
    g_object_unref(decision);
    return TRUE;
}

// A request for a new window is decided like any navigation and, when allowed, loads in this view.
bool WebKitWebView::decideNavigation(void* navigationDecision, bool newWindow)
{
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(static_cast<WebKitNavigationPolicyDecision*>(navigationDecision));
    WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
    UrlRequest request;
    request.url = webkit_uri_request_get_uri(uriRequest);
    const gchar* method = webkit_uri_request_get_http_method(uriRequest);
    request.method = method ? method : "GET";
    request.headers = headersOf(webkit_uri_request_get_http_headers(uriRequest));
    const NavigationType type = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    // With no delegate every navigation is allowed.
    const bool allowed = !m_delegate || m_delegate->shouldStartLoadWithRequest(request, type);
    if (allowed && newWindow)
        webkit_web_view_load_uri(m_view, request.url.c_str());
    return allowed;
}

void WebKitWebView::onLoadChanged(::WebKitWebView*, int event, void* self)
{
    auto* view = static_cast<WebKitWebView*>(self);
    // WebKit signals "finished" after a failed load too; the flag cleared at start and set by
    // onLoadFailed keeps a failure from also being reported as a finish.
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        view->m_loadFailed = false;
        if (view->m_delegate)
            view->m_delegate->webViewDidStartLoad();
        break;
    // The committed URL becomes request(), with the view's user agent as its only header.
    case WEBKIT_LOAD_COMMITTED: {
        const gchar* uri = webkit_web_view_get_uri(view->m_view);
        UrlRequest shown;
        shown.url = uri ? uri : "";
        shown.headers = { { "User-Agent", view->userAgent() } };
        view->m_request = shown;
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        if (!view->m_loadFailed && view->m_delegate)
            view->m_delegate->webViewDidFinishLoad();
        break;
    default:
        break;
    }
}

// Records the failure before notifying, so the coming "finished" event stays silent; returning
// TRUE marks the failure handled and stops further handlers.
int WebKitWebView::onLoadFailed(::WebKitWebView*, int, const char* uri, void* error, void* self)
{
    auto* view = static_cast<WebKitWebView*>(self);
    view->m_loadFailed = true;
    const GError* failure = static_cast<GError*>(error);
    const std::string description = fmt::format("{} ({})", failure ? failure->message : "unknown error", uri ? uri : "");
    if (view->m_delegate)
        view->m_delegate->didFailLoadWithError(description);
    return TRUE;
}

// Only logs the reason; the view is not reloaded here.
void WebKitWebView::onWebProcessTerminated(::WebKitWebView*, int reason, void*)
{
    VNLLog("WebKitWebView: the web process ended (reason {})", reason);
}

} // namespace varnel::platform
