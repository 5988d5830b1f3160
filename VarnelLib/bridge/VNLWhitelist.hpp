#pragma once

#include "platform/Json.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// Decides which network hosts the application may reach, from the configured host patterns.
// Read-only after construction, so any thread may ask it; copies share the compiled patterns.
class VNLWhitelist {
public:
    // initWithArray: nothing means the configuration had no entries at all.
    explicit VNLWhitelist(std::optional<std::vector<std::string>> entries);
    ~VNLWhitelist();
    VNLWhitelist(const VNLWhitelist&);
    VNLWhitelist& operator=(const VNLWhitelist&);

    void processWhitelist();
    // The host of an entry written as a whole URL, else the entry itself; empty when the entry
    // is a URL without a host (such entries are skipped).
    static std::string extractHostFromUrlString(const std::string& entry);
    static bool isIPv4Address(const std::string& host);
    bool schemeIsAllowed(const std::string& scheme) const;
    // Logs the rejection text when the URL's host is refused.
    bool URLIsAllowed(const std::string& url) const;
    static std::string errorStringForURL(const std::string& url);

    // The string entries of the configuration's ExternalHosts, or nothing when it has no such list.
    static std::optional<std::vector<std::string>> entriesFromSettings(const Json& settings);
    // The URL's scheme in lower case, as loaders read it; empty when the text has none.
    static std::string lowercaseSchemeOf(const std::string& url);

    const std::optional<std::vector<std::string>>& whitelist() const { return m_whitelist; }
    const std::optional<std::vector<std::string>>& expandedWhitelist() const { return m_expandedWhitelist; }
    bool allowAll() const { return m_allowAll; }

    struct CompiledExpressions;

private:
    bool hostMatches(const std::string& host) const;

    std::optional<std::vector<std::string>> m_whitelist;
    std::optional<std::vector<std::string>> m_expandedWhitelist;
    bool m_allowAll = false;
    std::shared_ptr<const CompiledExpressions> m_compiled;
};

} // namespace varnel
