#include "platform/WebView.hpp"

#include <glib.h>

namespace varnel::platform {

std::string appUrlForPath(const std::string& pathUnderWebFolder)
{
    std::string path = pathUnderWebFolder;
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    gchar* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
    std::string url = std::string(kAppOrigin) + "/" + escaped;
    g_free(escaped);
    return url;
}

} // namespace varnel::platform
