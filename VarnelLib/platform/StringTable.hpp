#pragma once

#include <map>
#include <optional>
#include <string>

namespace varnel::platform {

class Bundle;

// A bundle's table of translated texts: lines of the form "key" = "value"; with /* */ and //
// comments, in UTF-8 or UTF-16 with a byte order mark.
class StringTable {
public:
    StringTable() = default;
    explicit StringTable(std::map<std::string, std::string> entries);

    // name.strings from the first of the user's languages whose <language>.lproj folder holds it,
    // else from the bundle's top folder; an empty table when there is none.
    static StringTable load(const Bundle& bundle, const std::string& name = "Localizable");
    // Nothing when the text is no readable table.
    static std::optional<StringTable> parse(const std::string& bytes);

    // The translation of key, or key itself when the table has none.
    std::string localizedString(const std::string& key) const;
    size_t size() const { return m_entries.size(); }

private:
    std::map<std::string, std::string> m_entries;
};

} // namespace varnel::platform
