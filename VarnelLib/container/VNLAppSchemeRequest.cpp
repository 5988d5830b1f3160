/*
 * Answers two kinds of app-scheme request. Exec requests go to the URL protocol channel when it
 * accepts them, and otherwise get a blank text answer. Requests on the rejected path carry the
 * refused page in their "url" query parameter, and that page is loaded through the channel as a
 * new request. Every answer gets a no-store cache header and an open cross-origin header. Any
 * other path, or a URL that does not parse, gives no answer.
 */
#include "container/VNLAppSchemeRequest.hpp"

#include "bridge/VNLURLProtocol.hpp"

#include <glib.h>

namespace varnel {

namespace {

platform::UrlRequest requestFor(const std::string& url)
{
    platform::UrlRequest request;
    request.url = url;
    return request;
}

} // namespace

std::optional<platform::LocalAnswer> VNLAppSchemeRequest::answer(const platform::UrlRequest& request)
{
    // Encoded parsing keeps percent-escapes in path and query as written; g_uri_parse_params
    // decodes the "url" parameter afterwards.
    GUri* uri = g_uri_parse(request.url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return std::nullopt;
    // The path is copied into a string because the GUri that owns it is freed before the path is
    // compared again.
    const std::string path = g_uri_get_path(uri);
    std::optional<std::string> refused;
    if (path == platform::kRejectedPath && g_uri_get_query(uri)) {
        GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
        if (params) {
            if (auto* value = static_cast<const char*>(g_hash_table_lookup(params, "url")))
                refused = value;
            g_hash_table_unref(params);
        }
    }
    g_uri_unref(uri);

    auto toLocal = [](VNLURLProtocol::Answer answer) {
        answer.response.headers.emplace_back("Cache-Control", "no-store");
        answer.response.headers.emplace_back("Access-Control-Allow-Origin", "*");
        return platform::LocalAnswer { std::move(answer.response), std::move(answer.body) };
    };
    if (path == platform::kExecPath) {
        // An exec request that the channel does not take has nothing else to load: blank answer.
        if (VNLURLProtocol::canInitWithRequest(request))
            return toLocal(VNLURLProtocol::startLoading(request));
        // Status 200 with an empty body, echoing the request's own URL.
        platform::UrlResponse blank { request.url, 200, "text/plain", -1, "UTF-8", {} };
        return toLocal({ blank, {} });
    }
    // requestFor carries only the refused URL, so nothing else from the incoming request reaches
    // the channel.
    if (refused)
        return toLocal(VNLURLProtocol::startLoading(requestFor(*refused)));
    return std::nullopt;
}

} // namespace varnel
