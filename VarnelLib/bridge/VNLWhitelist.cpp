/*
 * Turns each whitelist entry into a regular expression over host names and judges URLs by their
 * host. processWhitelist takes the host of each entry, expands a leading "*." and a trailing ".*",
 * escapes dots, turns the remaining stars into ".*" and compiles the text with ICU. URLIsAllowed
 * gets the URL's host through GLib and accepts it when any compiled pattern matches the whole
 * host. A "*" host allows every URL; a whitelist built without an entry list, or with an empty
 * one, rejects every URL.
 */
#include "bridge/VNLWhitelist.hpp"

#include "platform/VNLLog.hpp"

#include <charconv>
#include <glib.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace varnel {

namespace {

// Replaces the final star of a non-IPv4 host ending in ".*"; it holds no dot or star, so the later
// replacements leave it intact.
const char* const kTopLevelDomains
    = "(aero|asia|arpa|biz|cat|com|coop|edu|gov|info|int|jobs|mil|mobi|museum|name|net|org|pro|tel|travel|xxx|[a-z][a-z])";
// The "\s{0}" alternative matches empty text. So "*.example.com" becomes
// "(\s{0}|.*\.)example\.com" and matches both example.com and a.example.com.
const char* const kSubdomainPrefix = "(\\s{0}|*.)";

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so replacing "*" with ".*" does not find its own
    // star again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Example: "a..b" gives "a", "" and "b"; an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool isOctetOrWildcard(const std::string& part)
{
    if (part == "*")
        return true;
    if (part.empty() || part.size() > 3)
        return false;
    int value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() && value >= 0 && value <= 255;
}

// Characters that a URL parser of the web engine would read as the end of the host (so the
// host it connects to differs from the one a lenient parser reports), or that no host has.
bool isSmugglingCharacter(unsigned char c)
{
    return c <= 0x20 || c == 0x7f || c == '\\' || c == '/' || c == '@' || c == '#' || c == '?' || c == '<'
        || c == '>' || c == '^' || c == '|' || c == '"' || c == '`' || c == '{' || c == '}';
}

bool isPlainHost(const std::string& host)
{
    for (unsigned char c : host)
        if (isSmugglingCharacter(c))
            return false;
    return !host.empty();
}

// The host a request for this URL goes to, or nothing when the URL does not name one plainly.
std::optional<std::string> hostOfUrl(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    const char* host = g_uri_get_host(uri);
    const char* userinfo = g_uri_get_userinfo(uri);
    std::optional<std::string> answer;
    // A URL whose user information holds a backslash yields no host, for the same reason as the
    // characters above.
    const bool userinfoHidesHost = userinfo && std::string(userinfo).find('\\') != std::string::npos;
    if (host && !userinfoHidesHost && isPlainHost(host))
        answer = host;
    g_uri_unref(uri);
    return answer;
}

// The URL as logged and shown: a password in its user information is masked.
std::string displayTextOfUrl(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED), nullptr);
    if (!uri)
        return url;
    std::string text = url;
    // The text is rebuilt only for a non-empty password; otherwise the URL is shown exactly as
    // given.
    if (const char* password = g_uri_get_password(uri); password && *password) {
        gchar* masked = g_uri_to_string_partial(uri, G_URI_HIDE_PASSWORD);
        text = masked;
        g_free(masked);
    }
    g_uri_unref(uri);
    return text;
}

} // namespace

// One slot per expanded entry, in the same order, so a failed compile keeps the positions aligned.
struct VNLWhitelist::CompiledExpressions {
    std::vector<std::unique_ptr<icu::RegexPattern>> patterns; // null where an expression did not compile
};

VNLWhitelist::VNLWhitelist(std::optional<std::vector<std::string>> entries)
    : m_whitelist(std::move(entries))
{
    processWhitelist();
}

VNLWhitelist::~VNLWhitelist() = default;
VNLWhitelist::VNLWhitelist(const VNLWhitelist&) = default;
VNLWhitelist& VNLWhitelist::operator=(const VNLWhitelist&) = default;

void VNLWhitelist::processWhitelist()
{
    // Without entries, neither the expanded list nor the patterns are set, so URLIsAllowed and
    // hostMatches answer false for every URL.
    if (!m_whitelist) {
        VNLLog("ERROR: VNLWhitelist was not initialized properly, all urls will be disallowed.");
        return;
    }
    std::vector<std::string> expanded;
    auto compiled = std::make_shared<CompiledExpressions>();
    for (const auto& entry : *m_whitelist) {
        std::string host = extractHostFromUrlString(entry);
        if (host.empty()) {
            VNLLog("VNLWhitelist: skipping the entry '{}', which names no host", entry);
            continue;
        }
        const bool isIPv4 = isIPv4Address(host);
        if (host == "*") {
            // Entries after the wildcard are not processed; URLIsAllowed answers true before any
            // pattern is consulted.
            m_allowAll = true;
            break;
        }
        if (host.starts_with("*."))
            host.replace(0, 2, kSubdomainPrefix);
        // Example: "example.*" becomes "example\.(aero|...|[a-z][a-z])" after escaping. An IPv4
        // entry such as "10.0.*.*" keeps its stars and gives "10\.0\..*\..*".
        if (!isIPv4 && host.ends_with(".*"))
            host.replace(host.size() - 1, 1, kTopLevelDomains);
        replaceAll(host, ".", "\\.");
        replaceAll(host, "*", ".*");

        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> pattern(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(host), 0, status));
        if (U_FAILURE(status)) {
            VNLLog("VNLWhitelist: the entry '{}' gives no valid expression and matches nothing", entry);
            pattern.reset();
        }
        compiled->patterns.push_back(std::move(pattern));
        expanded.push_back(std::move(host));
    }
    m_expandedWhitelist = std::move(expanded);
    m_compiled = std::move(compiled);
}

std::string VNLWhitelist::extractHostFromUrlString(const std::string& entry)
{
    // g_uri_parse needs a scheme, so a bare entry such as "*.example.com" fails here and is used
    // whole as its host; a parsed URL without a host gives an empty string.
    GUri* uri = g_uri_parse(entry.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return entry;
    const char* host = g_uri_get_host(uri);
    std::string answer = host ? host : "";
    g_uri_unref(uri);
    return answer;
}

bool VNLWhitelist::isIPv4Address(const std::string& host)
{
    const auto parts = split(host, '.');
    if (parts.size() != 4)
        return false;
    for (const auto& part : parts)
        if (!isOctetOrWildcard(part))
            return false;
    return true;
}

bool VNLWhitelist::schemeIsAllowed(const std::string& scheme) const
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps";
}

bool VNLWhitelist::URLIsAllowed(const std::string& url) const
{
    if (!m_expandedWhitelist)
        return false;
    if (m_allowAll)
        return true;
    if (auto host = hostOfUrl(url); host && hostMatches(*host))
        return true;
    VNLLog("{}", errorStringForURL(url));
    return false;
}

bool VNLWhitelist::hostMatches(const std::string& host) const
{
    if (!m_compiled)
        return false;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(host);
    for (const auto& pattern : m_compiled->patterns) {
        if (!pattern)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
        // matches() requires the pattern to cover the whole host, so an entry for example.com does
        // not accept example.com.other.net.
        if (U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status))
            return true;
    }
    return false;
}

std::string VNLWhitelist::errorStringForURL(const std::string& url)
{
    return "ERROR whitelist rejection: url='" + displayTextOfUrl(url) + "'";
}

std::optional<std::vector<std::string>> VNLWhitelist::entriesFromSettings(const Json& settings)
{
    auto hosts = settings.find("ExternalHosts");
    // A missing or non-array value gives nothing, which the constructor treats as an uninitialised
    // list; elements that are not strings are dropped.
    if (hosts == settings.end() || !hosts->is_array())
        return std::nullopt;
    std::vector<std::string> entries;
    for (const auto& host : *hosts)
        if (host.is_string())
            entries.push_back(host.get<std::string>());
    return entries;
}

std::string VNLWhitelist::lowercaseSchemeOf(const std::string& url)
{
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme)
        return {};
    gchar* lowered = g_ascii_strdown(scheme, -1);
    std::string result = lowered;
    g_free(lowered);
    g_free(scheme);
    return result;
}

} // namespace varnel
