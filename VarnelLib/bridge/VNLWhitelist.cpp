#include "bridge/VNLWhitelist.hpp"

// Placeholder until the whitelist lands: refuses every URL.
namespace varnel {

VNLWhitelist::VNLWhitelist(std::optional<std::vector<std::string>> entries)
    : m_whitelist(std::move(entries))
{
}

void VNLWhitelist::processWhitelist() { }
std::string VNLWhitelist::extractHostFromUrlString(const std::string& entry) { return entry; }
bool VNLWhitelist::isIPv4Address(const std::string&) { return false; }
bool VNLWhitelist::schemeIsAllowed(const std::string& scheme) const
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps";
}
bool VNLWhitelist::URLIsAllowed(const std::string&) const { return false; }
std::string VNLWhitelist::errorStringForURL(const std::string& url) { return "ERROR whitelist rejection: url='" + url + "'"; }

} // namespace varnel
