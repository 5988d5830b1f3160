// The web-process extension: asks the whitelist about every request of the page and sends a
// refused one to the container's scheme, where it is answered 401 with the rejection text.
#include "bridge/VNLWhitelist.hpp"
#include "platform/WebView.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

// The whitelist is built once at extension start. Until then it is null, and every request passes
// unchanged.
std::unique_ptr<varnel::VNLWhitelist> g_whitelist;

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    // A request passes unchanged in these cases: it has no URI, no whitelist is set,
    // schemeIsAllowed refuses its lowercased scheme, or URLIsAllowed accepts it. Only the
    // remaining requests are rewritten.
    if (!uri || !g_whitelist || !g_whitelist->schemeIsAllowed(varnel::VNLWhitelist::lowercaseSchemeOf(uri)) || g_whitelist->URLIsAllowed(uri))
        return FALSE;
    // The refused URI is percent-escaped so it fits as the url query value. Returning FALSE lets
    // WebKit send the rewritten request rather than cancel it.
    gchar* escaped = g_uri_escape_string(uri, nullptr, FALSE);
    const std::string rejected = std::string(varnel::platform::kAppOrigin) + varnel::platform::kRejectedPath + "?url=" + escaped;
    g_free(escaped);
    webkit_uri_request_set_uri(request, rejected.c_str());
    return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* userData)
{
    gboolean hasHosts = FALSE;
    GVariantIter* hosts = nullptr;
    std::optional<std::vector<std::string>> entries;
    // The user data must be a (bas) tuple. A false flag or a wrong type leaves entries as nullopt,
    // while a true flag with no hosts gives an empty list.
    if (userData && g_variant_is_of_type(const_cast<GVariant*>(userData), G_VARIANT_TYPE("(bas)"))) {
        g_variant_get(const_cast<GVariant*>(userData), "(bas)", &hasHosts, &hosts);
        if (hasHosts) {
            entries.emplace();
            const gchar* host = nullptr;
            // "&s" borrows each string from the variant, so each one is copied into the vector
            // before the next iteration frees it.
            while (g_variant_iter_loop(hosts, "&s", &host))
                entries->push_back(host);
        }
        g_variant_iter_free(hosts);
    }
    g_whitelist = std::make_unique<varnel::VNLWhitelist>(std::move(entries));
    // Each page created later gets the send-request handler.
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
