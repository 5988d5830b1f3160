/*
 * Asks GIO for the desktop's default application of a URL's scheme, either to report whether one
 * exists or to launch the URL with it.
 */
#include "platform/ExternalOpener.hpp"

#include "platform/VNLLog.hpp"

#include <gio/gio.h>

namespace varnel::platform {

bool GioExternalOpener::canOpenURL(const std::string& url)
{
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    // Text with no parsable scheme is reported as unopenable.
    if (!scheme)
        return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

void GioExternalOpener::openURL(const std::string& url)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        // A failed launch is only logged; error can be null, hence the fallback text.
        VNLLog("Could not open {} outside the application: {}", url, error ? error->message : "no handler");
        g_clear_error(&error);
    }
}

} // namespace varnel::platform
