/*
 * Reads locale and time zone settings from the process environment on every call and turns POSIX
 * locale names into ICU locales. A category takes the first non-empty value of LC_ALL, its own
 * variable and LANG, and an unusable name falls back to en_US_POSIX. Preferred languages come from
 * LANGUAGE followed by the messages locale, with duplicates dropped. The time zone comes from TZ,
 * then from the /etc/localtime link or /etc/timezone, and finally GMT.
 */
#include "plugins/locale/LocaleEnvironment.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varnel {

namespace {

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The trailing return covers a value outside the enumerators, which a switch over an enum class
// still admits.
const char* variableOf(LocaleEnvironment::Category category)
{
    switch (category) {
    case LocaleEnvironment::Category::Time:
        return "LC_TIME";
    case LocaleEnvironment::Category::Numeric:
        return "LC_NUMERIC";
    case LocaleEnvironment::Category::Monetary:
        return "LC_MONETARY";
    case LocaleEnvironment::Category::Messages:
        return "LC_MESSAGES";
    }
    return "LC_MESSAGES";
}

// Accepts only non-empty runs of ASCII letters and digits, so "de", "DE" and "419" pass while ""
// or "de-DE" fail.
bool isNamePart(std::string_view part)
{
    if (part.empty())
        return false;
    for (char c : part) {
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

// glibc modifiers that name a script; others (euro, valencia, ...) have no ICU counterpart we need.
std::string scriptOfModifier(std::string_view modifier)
{
    if (modifier == "latin")
        return "Latn";
    if (modifier == "cyrillic")
        return "Cyrl";
    if (modifier == "devanagari")
        return "Deva";
    return "";
}

// ICU answers an unrecognised identifier with its unknown zone rather than null, so that result is
// treated as no zone.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& id)
{
    if (id.empty())
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return nullptr;
    return zone;
}

// Keeps what follows "zoneinfo/", so "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin"; a
// path without the marker comes back unchanged.
std::string zoneIdOfPath(const std::string& path)
{
    const std::string marker = "zoneinfo/";
    auto at = path.find(marker);
    return at == std::string::npos ? path : path.substr(at + marker.size());
}

// When /etc/localtime cannot be read as a link, the first line of /etc/timezone is used instead;
// that line is empty if the file is missing.
std::string systemZoneId()
{
    std::error_code error;
    auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error)
        return zoneIdOfPath(target.string());
    std::ifstream file("/etc/timezone");
    std::string id;
    std::getline(file, id);
    return id;
}

} // namespace

std::optional<icu::Locale> LocaleEnvironment::localeFromPosixName(std::string_view name)
{
    std::string_view modifier;
    // The modifier is split off before the codeset, so "sr_RS.UTF-8@latin" leaves "sr_RS" and
    // "latin", and the result is "sr_Latn_RS".
    if (auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX")
        return std::nullopt;

    std::string_view language = name;
    std::string_view territory;
    if (auto underscore = name.find('_'); underscore != std::string_view::npos) {
        language = name.substr(0, underscore);
        territory = name.substr(underscore + 1);
        if (!isNamePart(territory))
            return std::nullopt;
    }
    if (!isNamePart(language))
        return std::nullopt;

    std::string identifier(language);
    if (std::string script = scriptOfModifier(modifier); !script.empty())
        identifier += "_" + script;
    if (!territory.empty())
        identifier += "_" + std::string(territory);
    icu::Locale locale(identifier.c_str());
    if (locale.isBogus())
        return std::nullopt;
    return locale;
}

// Returns the raw name of the first non-empty variable, so LC_ALL=fr_FR beats LC_TIME=de_DE; an
// empty result means none is set.
std::string LocaleEnvironment::posixNameFor(Category category)
{
    for (const char* variable : { "LC_ALL", variableOf(category), "LANG" }) {
        std::string value = environmentValue(variable);
        if (!value.empty())
            return value;
    }
    return "";
}

icu::Locale LocaleEnvironment::locale(Category category)
{
    return localeFromPosixName(posixNameFor(category)).value_or(icu::Locale("en_US_POSIX"));
}

std::string LocaleEnvironment::localeIdentifier()
{
    return locale(Category::Time).getName();
}

std::vector<std::string> LocaleEnvironment::preferredLanguages()
{
    auto messagesLocale = localeFromPosixName(posixNameFor(Category::Messages));
    // As gettext does, LANGUAGE counts only when the messages locale is not the C locale.
    if (!messagesLocale)
        return {};

    std::vector<std::string> languages;
    // Tags keep their first-seen order and duplicates are skipped, so LANGUAGE="de:de_DE" with
    // LANG=de_DE gives "de" and then "de-DE".
    auto addLanguage = [&languages](const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        std::string tag = locale.toLanguageTag<std::string>(status);
        if (U_SUCCESS(status) && !tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(tag);
    };
    // Entries of LANGUAGE that are not valid names are skipped without ending the list.
    std::istringstream entries(environmentValue("LANGUAGE"));
    for (std::string entry; std::getline(entries, entry, ':');) {
        if (auto locale = localeFromPosixName(entry))
            addLanguage(*locale);
    }
    addLanguage(*messagesLocale);
    return languages;
}

std::unique_ptr<icu::TimeZone> LocaleEnvironment::timeZone()
{
    const char* variable = std::getenv("TZ");
    if (variable) {
        std::string id = variable;
        // A leading colon is the C library's file form of TZ; both ":Europe/Paris" and
        // ":/usr/share/zoneinfo/Europe/Paris" end up as "Europe/Paris".
        if (!id.empty() && id.front() == ':')
            id.erase(0, 1);
        // An empty TZ means UTC to the C library.
        if (id.empty())
            return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
        if (auto zone = knownZone(zoneIdOfPath(id)))
            return zone;
    }
    // A TZ that ICU does not know falls through to the system zone.
    if (auto zone = knownZone(systemZoneId()))
        return zone;
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

} // namespace varnel
