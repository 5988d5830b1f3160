#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnel {

// Decides which network hosts the application may reach, from the configured host patterns.
// Read-only after construction, so any thread may ask it.
class VNLWhitelist {
public:
    // initWithArray: nothing means the configuration had no entries at all.
    explicit VNLWhitelist(std::optional<std::vector<std::string>> entries);

    void processWhitelist();
    static std::string extractHostFromUrlString(const std::string& entry);
    static bool isIPv4Address(const std::string& host);
    bool schemeIsAllowed(const std::string& scheme) const;
    // Logs the rejection text when the URL's host is refused.
    bool URLIsAllowed(const std::string& url) const;
    static std::string errorStringForURL(const std::string& url);

    const std::optional<std::vector<std::string>>& whitelist() const { return m_whitelist; }
    const std::optional<std::vector<std::string>>& expandedWhitelist() const { return m_expandedWhitelist; }
    bool allowAll() const { return m_allowAll; }

private:
    std::optional<std::vector<std::string>> m_whitelist;
    std::optional<std::vector<std::string>> m_expandedWhitelist;
    bool m_allowAll = false;
};

} // namespace varnel
