/*
 * Gives the application's folders one root: the constructor normalises the root path and creates
 * it, and each accessor joins a fixed relative path to that root, creates the folder and returns
 * its path.
 */
#include "platform/AppHome.hpp"

#include <filesystem>
#include <glib.h>

namespace varnel::platform {

namespace fs = std::filesystem;

AppHome::AppHome(std::string root)
    : m_root(fs::path(std::move(root)).lexically_normal().string())
{
    // Errors are caught here and in folder() and not reported, so a path is handed back even when
    // its folder could not be made.
    std::error_code error;
    fs::create_directories(m_root, error);
}

std::string AppHome::defaultRoot(const std::string& bundleIdentifier)
{
    return (fs::path(g_get_user_data_dir()) / "varnel" / bundleIdentifier).string();
}

std::string AppHome::folder(const std::string& relative) const
{
    const auto path = fs::path(m_root) / relative;
    std::error_code error;
    fs::create_directories(path, error);
    return path.string();
}

std::string AppHome::documents() const { return folder("Documents"); }
std::string AppHome::library() const { return folder("Library"); }
std::string AppHome::caches() const { return folder("Library/Caches"); }
std::string AppHome::preferences() const { return folder("Library/Preferences"); }
std::string AppHome::webKit() const { return folder("Library/WebKit"); }
std::string AppHome::tmp() const { return folder("tmp"); }

} // namespace varnel::platform
