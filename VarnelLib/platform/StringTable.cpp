/*
 * Loads a localized string table from the bundle: tableFolders lists the folders to try, the first
 * existing file is read, asUtf8 brings its bytes to UTF-8, and StringsParser reads entries of the
 * form "key" = "value";. Lookups return the key itself when no entry matches.
 */
#include "platform/StringTable.hpp"

#include "platform/Bundle.hpp"
#include "platform/VNLLog.hpp"

#include <fstream>
#include <glib.h>
#include <sstream>
#include <vector>

namespace varnel::platform {

namespace {

std::optional<std::string> asUtf8(const std::string& bytes)
{
    auto startsWith = [&bytes](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    std::string text;
    // A leading three-byte UTF-8 mark is dropped.
    if (startsWith("\xEF\xBB\xBF")) {
        text = bytes.substr(3);
    } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        // The two-byte mark picks little- or big-endian UTF-16, and the text after it is converted
        // to UTF-8; a failed conversion gives nothing.
        const char* encoding = bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        gsize written = 0;
        gchar* converted = g_convert(bytes.data() + 2, static_cast<gssize>(bytes.size() - 2), "UTF-8", encoding,
                                     nullptr, &written, nullptr);
        if (!converted)
            return std::nullopt;
        text.assign(converted, written);
        g_free(converted);
    } else {
        text = bytes;
    }
    // Text without a mark is taken as it is; invalid UTF-8 makes the whole file unreadable.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    return text;
}

class StringsParser {
public:
    explicit StringsParser(const std::string& text)
        : m_text(text)
    {
    }

    std::optional<std::map<std::string, std::string>> entries()
    {
        std::map<std::string, std::string> entries;
        // A single malformed entry discards the whole table, and a repeated key keeps its last
        // value.
        while (skipBlanksAndComments()) {
            auto key = quoted();
            if (!key || !expect('='))
                return std::nullopt;
            auto value = quoted();
            if (!value || !expect(';'))
                return std::nullopt;
            entries[*key] = *value;
        }
        return entries;
    }

private:
    // False at the end of the text.
    bool skipBlanksAndComments()
    {
        while (m_at < m_text.size()) {
            if (g_ascii_isspace(m_text[m_at])) {
                ++m_at;
            } else if (m_text.compare(m_at, 2, "//") == 0) {
                const auto end = m_text.find('\n', m_at);
                // A line comment runs to its newline or the end of text; an unclosed block comment
                // swallows the rest.
                m_at = end == std::string::npos ? m_text.size() : end + 1;
            } else if (m_text.compare(m_at, 2, "/*") == 0) {
                const auto end = m_text.find("*/", m_at + 2);
                m_at = end == std::string::npos ? m_text.size() : end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    bool expect(char wanted)
    {
        // Blanks and comments are allowed before every token, so between key, equals sign, value
        // and semicolon.
        if (!skipBlanksAndComments() || m_text[m_at] != wanted)
            return false;
        ++m_at;
        return true;
    }

    std::optional<std::string> quoted()
    {
        if (!expect('"'))
            return std::nullopt;
        std::string value;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return value;
            if (c != '\\') {
                value += c;
                continue;
            }
            // A backslash at the very end leaves the string unclosed.
            if (m_at >= m_text.size())
                break;
            const char escaped = m_text[m_at++];
            switch (escaped) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            // Any other escaped character stands for itself, so a backslash-quote gives a quote
            // and a double backslash gives one backslash.
            default: value += escaped; break;
            }
        }
        // A string with no closing quote fails.
        return std::nullopt;
    }

    // Held by reference, so the parser must not outlive the text it reads.
    const std::string& m_text;
    size_t m_at = 0;
};

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> tableFolders()
{
    std::vector<std::string> folders;
    // Folders follow GLib's language order for the user; the "C" locale gets no folder.
    for (const gchar* const* language = g_get_language_names(); *language; ++language) {
        if (g_strcmp0(*language, "C") != 0)
            folders.push_back(std::string(*language) + ".lproj");
    }
    folders.push_back("Base.lproj");
    // The empty folder name means the bundle's top level, tried last.
    folders.push_back({});
    return folders;
}

} // namespace

StringTable::StringTable(std::map<std::string, std::string> entries)
    : m_entries(std::move(entries))
{
}

StringTable StringTable::load(const Bundle& bundle, const std::string& name)
{
    for (const auto& folder : tableFolders()) {
        auto path = bundle.pathForResource(name, "strings", folder);
        if (!path)
            continue;
        auto bytes = readFile(*path);
        auto table = bytes ? parse(*bytes) : std::nullopt;
        // The first folder that has the file decides: if that file cannot be read or parsed, the
        // result is an empty table and later folders are not tried.
        if (table)
            return *table;
        VNLLog("WARNING: {} is no readable string table; its texts stay untranslated.", *path);
        return {};
    }
    // No file anywhere gives an empty table, so every lookup returns its key.
    return {};
}

std::optional<StringTable> StringTable::parse(const std::string& bytes)
{
    auto text = asUtf8(bytes);
    if (!text)
        return std::nullopt;
    auto entries = StringsParser(*text).entries();
    if (!entries)
        return std::nullopt;
    return StringTable(std::move(*entries));
}

std::string StringTable::localizedString(const std::string& key) const
{
    auto found = m_entries.find(key);
    // For example a missing key "Cancel" returns "Cancel".
    return found == m_entries.end() ? key : found->second;
}

} // namespace varnel::platform
