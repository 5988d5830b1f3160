#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// The user's locale settings as a Linux session states them in the process environment:
// LC_ALL overrides the category variable (LC_TIME, LC_NUMERIC, ...), which overrides LANG;
// LANGUAGE lists the preferred languages; TZ names the time zone, else the system's zone applies.
// Everything is read at the moment of the call, so tests steer it with setenv.
class LocaleEnvironment {
public:
    enum class Category { Time, Numeric, Monetary, Messages };

    // The ICU locale of the category; "C", "POSIX" and unset read as en_US_POSIX.
    static icu::Locale locale(Category category);
    // The identifier of the locale whose formats the user chose, in ICU form ("de_DE").
    static std::string localeIdentifier();
    // The user's languages in order of preference, as BCP 47 tags ("de-DE"); empty without any.
    static std::vector<std::string> preferredLanguages();
    static std::unique_ptr<icu::TimeZone> timeZone();

    // "de_DE.UTF-8", "sr_RS@latin": nothing for "C", "POSIX", empty or malformed names.
    static std::optional<icu::Locale> localeFromPosixName(std::string_view name);

private:
    static std::string posixNameFor(Category category);
};

} // namespace varnel
