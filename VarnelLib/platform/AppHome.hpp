#pragma once

#include <string>

namespace varnel::platform {

// The application's own folders. Each accessor creates its folder on first use.
class AppHome {
public:
    explicit AppHome(std::string root);
    // $XDG_DATA_HOME/varnel/<identifier>, or ~/.local/share/varnel/<identifier>.
    static std::string defaultRoot(const std::string& bundleIdentifier);

    const std::string& root() const { return m_root; }
    std::string documents() const;
    std::string library() const;
    std::string caches() const;
    std::string preferences() const;
    std::string webKit() const;
    std::string tmp() const;

private:
    std::string folder(const std::string& relative) const;
    std::string m_root;
};

} // namespace varnel::platform
