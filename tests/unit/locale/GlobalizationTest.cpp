/*
 * Drives the Globalization service through a test bed under set locale and time-zone variables and
 * checks each answer the page receives. ScopedLocaleEnvironment clears and sets the variables
 * before a TestBed is built and restores them afterwards. call sends one command and splits the
 * single callback line into an Answer of status and parsed message. A parameterised suite replays
 * the casesFor table under a US and a German profile. Single tests cover category precedence, the
 * LANGUAGE list, formatters fixed at creation, zone handling, inputs of wrong kinds and the
 * mapping of POSIX locale names.
 */
#include "platform/ScriptedWebView.hpp"
#include "platform/VNLLog.hpp"
#include "plugins/locale/LocaleEnvironment.hpp"
#include "support/TestBed.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel {
namespace {

using test::TestBed;

// Sets the locale variables for the life of the object, unsetting those not given, and puts
// the previous values back afterwards.
class ScopedLocaleEnvironment {
public:
    // Each of the eight variables is recorded and then unset before the given values are applied,
    // so values inherited from the test runner cannot change an answer; any of them not named in
    // values stays unset.
    explicit ScopedLocaleEnvironment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : { "LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MESSAGES", "TZ" }) {
            const char* previous = std::getenv(name);
            m_saved[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
            unsetenv(name);
        }
        set(values);
    }
    // Restores each variable recorded at construction and unsets those that were absent, so values
    // changed later through set are undone too.
    ~ScopedLocaleEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Overwrites only the named variables and leaves the rest as they are; tests call it after a
    // bed exists to show which settings are read per call and which were fixed earlier.
    void set(const std::map<std::string, std::string>& values)
    {
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // nullopt marks a variable that was unset when the object was made.
    std::map<std::string, std::optional<std::string>> m_saved;
};

// status stays -1 and message null when call finds no single answer line.
struct Answer {
    int status = -1;
    Json message;
};

// Runs one command on the Globalization service and reads the single delivery line it causes.
Answer call(TestBed& bed, const std::string& action, const Json& arguments = Json::array())
{
    // Counting lines before the run lets the next check require exactly one new delivery for this
    // command.
    size_t before = bed.webView().evaluated().size();
    Json command = Json::array({ "cb1", "Globalization", action, arguments });
    bed.run(Json::array({ command }).dump());
    const auto& lines = bed.webView().evaluated();
    EXPECT_EQ(lines.size(), before + 1) << action << " " << arguments.dump();
    if (lines.size() != before + 1)
        return {};
    const std::string& line = lines.back();
    const std::string prefix = "varnel.require('varnel/exec').nativeCallback('cb1',";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), ",0)") << "never kept: " << line;
    // The status runs from the prefix to the next comma and the message from there to just before
    // ",0)": for "...nativeCallback('cb1',9,{\"code\":2},0)" the status is 9 and the message
    // {"code":2}.
    size_t statusEnd = line.find(',', prefix.size());
    Answer answer;
    answer.status = std::stoi(line.substr(prefix.size(), statusEnd - prefix.size()));
    answer.message = Json::parse(line.substr(statusEnd + 1, line.size() - 3 - statusEnd - 1));
    return answer;
}

// Builds the dictionary the tests expect alongside status 9.
Json error(int code, const char* message)
{
    return Json { { "code", code }, { "message", message } };
}

// Milliseconds since the epoch, the unit the date arguments carry; the zone each profile sets
// decides which local time they become.
constexpr double newYear2024 = 1704067200000.0; // 2024-01-01 00:00 UTC
constexpr double midsummer2024 = 1719835200000.0; // 2024-07-01 12:00 UTC
constexpr double midwinter2024 = 1705320000000.0; // 2024-01-15 12:00 UTC

// name both selects the expected texts in casesFor and becomes the suffix of each parameterised
// test name.
struct Profile {
    std::string name;
    std::map<std::string, std::string> environment;
};

// Each profile fixes the zone as well as the language, since date answers depend on both.
const Profile unitedStates { "en_US", { { "LANG", "en_US.UTF-8" }, { "TZ", "America/New_York" } } };
const Profile germany { "de_DE", { { "LANG", "de_DE.UTF-8" }, { "TZ", "Europe/Berlin" } } };

// One row of the table: the action and its argument array, with the status and message expected
// back.
struct Case {
    std::string action;
    Json arguments;
    int status;
    Json message;
};

// One table per locale: the same inputs answered with each locale's own text.
std::vector<Case> casesFor(const std::string& profile)
{
    // Any name other than en_US selects the German expectations.
    bool en = profile == "en_US";
    // The helpers build the dictionaries the actions read: an options wrapper, a date with its
    // options, and a value answer.
    auto options = [](Json nested) { return Json { { "options", std::move(nested) } }; };
    auto date = [](double milliseconds, Json nested) {
        return Json { { "date", milliseconds }, { "options", std::move(nested) } };
    };
    auto value = [](Json v) { return Json { { "value", std::move(v) } }; };
    // Months count from zero in parsed answers, so the second day of the first month is month 0,
    // day 2.
    Json parsed { { "year", 2024 }, { "month", 0 }, { "day", 2 }, { "hour", 15 }, { "minute", 4 }, { "second", 0 }, { "millisecond", 0 } };
    // A date-only string parses to midnight; second and millisecond are zero already.
    Json parsedDateOnly = parsed;
    parsedDateOnly["hour"] = 0;
    parsedDateOnly["minute"] = 0;

    // Status 1 comes with the answer and 9 with an error dictionary. In the US zone the epoch is
    // five hours behind UTC, hence 7:00 PM the evening before, while Berlin is one hour ahead. US
    // times put a narrow no-break space before AM or PM, and German percent and currency put a
    // no-break space before the sign. An unknown length such as huge and an unknown type such as
    // roman answer as the short length and the decimal type.
    return {
        { "getLocaleName", Json::array(), 1, value(en ? "en_US" : "de_DE") },
        { "getPreferredLanguage", Json::array(), 1, value(en ? "en-US" : "de-DE") },
        { "getFirstDayOfWeek", Json::array(), 1, value(en ? 1 : 2) },

        // The epoch, in the user's zone, short date and short time.
        { "dateToString", Json::array({ Json { { "date", 0 } } }), 1, value(en ? "12/31/69, 7:00\u202fPM" : "01.01.70, 01:00") },
        // formatLength without selector still gives both parts short.
        { "dateToString", Json::array({ date(newYear2024, { { "formatLength", "long" } }) }), 1,
          value(en ? "12/31/23, 7:00\u202fPM" : "01.01.24, 01:00") },
        { "dateToString", Json::array({ date(newYear2024, { { "formatLength", "long" }, { "selector", "date" } }) }), 1,
          value(en ? "December 31, 2023" : "1. Januar 2024") },
        { "dateToString", Json::array({ date(newYear2024, { { "formatLength", "full" }, { "selector", "date" } }) }), 1,
          value(en ? "Sunday, December 31, 2023" : "Montag, 1. Januar 2024") },
        // A selector visited first keeps the short length.
        { "dateToString", Json::array({ date(newYear2024, { { "selector", "date" }, { "formatLength", "full" } }) }), 1,
          value(en ? "12/31/23" : "01.01.24") },
        { "dateToString", Json::array({ date(newYear2024, { { "formatLength", "medium" }, { "selector", "time" } }) }), 1,
          value(en ? "7:00:00\u202fPM" : "01:00:00") },
        { "dateToString", Json::array({ date(newYear2024, { { "formatLength", "medium" }, { "selector", "date and time" } }) }), 1,
          value(en ? "Dec 31, 2023, 7:00:00\u202fPM" : "01.01.2024, 01:00:00") },
        { "dateToString", Json::array({ date(newYear2024, { { "formatLength", "huge" }, { "selector", "date" } }) }), 1,
          value(en ? "12/31/23" : "01.01.24") },

        { "stringToDate", Json::array({ Json { { "dateString", en ? "1/2/24, 3:04 PM" : "02.01.24, 15:04" } } }), 1, parsed },
        { "stringToDate", Json::array({ Json { { "dateString", en ? "January 2, 2024" : "2. Januar 2024" }, { "options", { { "formatLength", "long" }, { "selector", "date" } } } } }), 1, parsedDateOnly },
        { "stringToDate", Json::array({ Json { { "dateString", "not a date" } } }), 9, error(2, "unable to parse") },
        { "stringToDate", Json::array({ Json { { "dateString", en ? "1/2/24, 3:04 PM and more" : "02.01.24, 15:04 und mehr" } } }), 9, error(2, "unable to parse") },

        { "getDateNames", Json::array({ options({ { "item", "days" }, { "type", "narrow" } }) }), 1,
          value(en ? Json { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" } : Json { "So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa." }) },
        { "getDateNames", Json::array({ options({ { "item", "days" } }) }), 1,
          value(en ? Json { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" }
                   : Json { "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag" }) },
        { "getDateNames", Json::array({ options({ { "type", "narrow" } }) }), 1,
          value(en ? Json { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" }
                   : Json { "Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez." }) },
        { "getDateNames", Json::array(), 1,
          value(en ? Json { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December" }
                   : Json { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember" }) },

        { "isDayLightSavingsTime", Json::array({ Json { { "date", midsummer2024 } } }), 1, Json { { "dst", true } } },
        { "isDayLightSavingsTime", Json::array({ Json { { "date", midwinter2024 } } }), 1, Json { { "dst", false } } },

        { "numberToString", Json::array({ Json { { "number", 1234.5 } } }), 1, value(en ? "1,234.5" : "1.234,5") },
        { "numberToString", Json::array({ Json { { "number", -3 }, { "options", { { "type", "decimal" } } } } }), 1, value("-3") },
        { "numberToString", Json::array({ Json { { "number", 0.5 }, { "options", { { "type", "percent" } } } } }), 1, value(en ? "50%" : "50\u00a0%") },
        { "numberToString", Json::array({ Json { { "number", 1234.5 }, { "options", { { "type", "currency" } } } } }), 1,
          value(en ? "$1,234.50" : "1.234,50\u00a0€") },
        { "numberToString", Json::array({ Json { { "number", 1234.5 }, { "options", { { "type", "roman" } } } } }), 1, value(en ? "1,234.5" : "1.234,5") },

        { "stringToNumber", Json::array({ Json { { "numberString", en ? "1,234.5" : "1.234,5" } } }), 1, value(1234.5) },
        { "stringToNumber", Json::array({ Json { { "numberString", en ? "50%" : "50\u00a0%" }, { "options", { { "type", "percent" } } } } }), 1, value(0.5) },
        // Strict outside currency: a percent without its sign does not parse ...
        { "stringToNumber", Json::array({ Json { { "numberString", "50" }, { "options", { { "type", "percent" } } } } }), 9, error(2, "Unable to parse") },
        // ... while a currency amount without its symbol does.
        { "stringToNumber", Json::array({ Json { { "numberString", en ? "1234.50" : "1234,5" }, { "options", { { "type", "currency" } } } } }), 1, value(1234.5) },
        { "stringToNumber", Json::array({ Json { { "numberString", en ? "$1,234.50" : "1.234,50\u00a0€" }, { "options", { { "type", "currency" } } } } }), 1, value(1234.5) },
        { "stringToNumber", Json::array({ Json { { "numberString", "12abc" } } }), 9, error(2, "Unable to parse") },
        { "stringToNumber", Json::array({ Json { { "numberString", "" } } }), 9, error(2, "Unable to parse") },
        { "stringToNumber", Json::array({ Json { { "numberString", "NaN" } } }), 9, error(2, "Unable to parse") },
        { "stringToNumber", Json::array({ Json { { "numberString", "\u221e" } } }), 9, error(2, "Unable to parse") },

        { "getNumberPattern", Json::array(), 1,
          Json { { "pattern", "#,##0.###" }, { "symbol", "" }, { "fraction", 0 }, { "rounding", 0.0 }, { "positive", "+" }, { "negative", "-" },
                 { "decimal", en ? "." : "," }, { "grouping", en ? "," : "." } } },
        { "getNumberPattern", Json::array({ options({ { "type", "percent" } }) }), 1,
          Json { { "pattern", en ? "#,##0%" : "#,##0\u00a0%" }, { "symbol", "%" }, { "fraction", 0 }, { "rounding", 0.0 }, { "positive", "+" }, { "negative", "-" },
                 { "decimal", en ? "." : "," }, { "grouping", en ? "," : "." } } },
        { "getNumberPattern", Json::array({ options({ { "type", "currency" } }) }), 1,
          Json { { "pattern", en ? "¤#,##0.00" : "#,##0.00\u00a0¤" }, { "symbol", en ? "$" : "€" }, { "fraction", 2 }, { "rounding", 0.0 }, { "positive", "+" }, { "negative", "-" },
                 { "decimal", en ? "." : "," }, { "grouping", en ? "," : "." } } },

        { "getCurrencyPattern", Json::array({ Json { { "currencyCode", "USD" } } }), 1,
          Json { { "pattern", en ? "¤#,##0.00" : "#,##0.00\u00a0¤" }, { "code", "USD" }, { "fraction", 2 }, { "rounding", 0.0 }, { "decimal", en ? "." : "," }, { "grouping", en ? "," : "." } } },
        { "getCurrencyPattern", Json::array({ Json { { "currencyCode", "JPY" } } }), 1,
          Json { { "pattern", en ? "¤#,##0" : "#,##0\u00a0¤" }, { "code", "JPY" }, { "fraction", 0 }, { "rounding", 0.0 }, { "decimal", en ? "." : "," }, { "grouping", en ? "," : "." } } },
        { "getCurrencyPattern", Json::array({ Json { { "currencyCode", "QQQ" } } }), 9, error(3, "Unable to get pattern") },
    };
}

// The parameter is a Profile, so each TEST_P below runs once per profile listed at the
// instantiation.
class GlobalizationByLocale : public testing::TestWithParam<Profile> { };

TEST_P(GlobalizationByLocale, AnswersEachActionWithTheLocalesText)
{
    // The environment is set before the bed is built because formatters take the locale in force
    // at creation; declared first, it is also destroyed last, after the bed.
    ScopedLocaleEnvironment environment(GetParam().environment);
    TestBed bed;
    // All rows share one bed and run in table order.
    for (const Case& c : casesFor(GetParam().name)) {
        Answer answer = call(bed, c.action, c.arguments);
        EXPECT_EQ(answer.status, c.status) << c.action << " " << c.arguments.dump();
        EXPECT_EQ(answer.message, c.message) << c.action << " " << c.arguments.dump();
    }
}

TEST_P(GlobalizationByLocale, DatePatternGivesTheZoneAsItIsNow)
{
    ScopedLocaleEnvironment environment(GetParam().environment);
    TestBed bed;
    bool en = GetParam().name == "en_US";

    // With no arguments the pattern is short date and short time.
    Answer shortBoth = call(bed, "getDatePattern");
    ASSERT_EQ(shortBoth.status, 1) << shortBoth.message;
    EXPECT_EQ(shortBoth.message["pattern"], en ? "M/d/yy, h:mm\u202fa" : "dd.MM.yy, HH:mm");
    const std::string zone = shortBoth.message["timezone"];
    // Offsets are in seconds and utc_offset already includes daylight time: New York goes from
    // -18000, five hours behind, to -14400, and Berlin from 3600 to 7200, each pair one dst_offset
    // of 3600 apart.
    double daylight = shortBoth.message["dst_offset"];
    int offset = shortBoth.message["utc_offset"];
    // dst_offset must be a floating-point number even when it is zero.
    EXPECT_TRUE(shortBoth.message["dst_offset"].is_number_float());
    // Winter or summer, whichever it is now, but the three values must agree.
    if (daylight == 0) {
        EXPECT_EQ(zone, en ? "EST" : "MEZ");
        EXPECT_EQ(offset, en ? -18000 : 3600);
    } else {
        EXPECT_EQ(daylight, 3600.0);
        EXPECT_EQ(zone, en ? "EDT" : "MESZ");
        EXPECT_EQ(offset, en ? -14400 : 7200);
    }

    // Length and selector change only the pattern; the zone fields are not checked again.
    Answer longDate = call(bed, "getDatePattern", Json::array({ Json { { "options", { { "formatLength", "long" }, { "selector", "date" } } } } }));
    EXPECT_EQ(longDate.message["pattern"], en ? "MMMM d, y" : "d. MMMM y");
    Answer mediumTime = call(bed, "getDatePattern", Json::array({ Json { { "options", { { "formatLength", "medium" }, { "selector", "time" } } } } }));
    EXPECT_EQ(mediumTime.message["pattern"], en ? "h:mm:ss\u202fa" : "HH:mm:ss");
}

// The name generator makes test names end in en_US or de_DE instead of an index.
INSTANTIATE_TEST_SUITE_P(Globalization, GlobalizationByLocale, testing::Values(unitedStates, germany),
                         [](const testing::TestParamInfo<Profile>& info) { return info.param.name; });

TEST(Globalization, DaylightSavingFollowsTheZonesHemisphere)
{
    // Sydney has daylight time in the southern summer, so the two instants give the opposite
    // answers to those of the northern zones.
    ScopedLocaleEnvironment environment({ { "LANG", "en_AU.UTF-8" }, { "TZ", "Australia/Sydney" } });
    TestBed bed;
    EXPECT_EQ(call(bed, "isDayLightSavingsTime", Json::array({ Json { { "date", midwinter2024 } } })).message, Json({ { "dst", true } }));
    EXPECT_EQ(call(bed, "isDayLightSavingsTime", Json::array({ Json { { "date", midsummer2024 } } })).message, Json({ { "dst", false } }));
    // A zone given as a file path after a colon is read at the next call on the same bed; UTC has
    // no daylight time.
    environment.set({ { "TZ", ":/usr/share/zoneinfo/UTC" } });
    EXPECT_EQ(call(bed, "isDayLightSavingsTime", Json::array({ Json { { "date", midsummer2024 } } })).message, Json({ { "dst", false } }));
}

TEST(Globalization, CategoryVariablesOverrideLangAndLcAllOverridesThem)
{
    // Each category overrides LANG for its own field: LC_TIME gives German dates, the locale name
    // and the first day of the week, and LC_MONETARY the French currency layout, while plain
    // numbers and the preferred language still follow LANG.
    ScopedLocaleEnvironment environment({ { "LANG", "en_US.UTF-8" }, { "LC_TIME", "de_DE.UTF-8" }, { "LC_MONETARY", "fr_FR.UTF-8" }, { "TZ", "UTC" } });
    {
        TestBed bed;
        EXPECT_EQ(call(bed, "getLocaleName").message["value"], "de_DE");
        EXPECT_EQ(call(bed, "getPreferredLanguage").message["value"], "en-US");
        EXPECT_EQ(call(bed, "dateToString", Json::array({ Json { { "date", 0 } } })).message["value"], "01.01.70, 00:00");
        EXPECT_EQ(call(bed, "getFirstDayOfWeek").message["value"], 2);
        EXPECT_EQ(call(bed, "numberToString", Json::array({ Json { { "number", 1234.5 } } })).message["value"], "1,234.5");
        // French grouping uses a narrow no-break space, and the euro sign follows a no-break
        // space.
        EXPECT_EQ(call(bed, "numberToString", Json::array({ Json { { "number", 1234.5 }, { "options", { { "type", "currency" } } } } })).message["value"],
                  "1\u202f234,50\u00a0€");
    }
    // LC_ALL overrides both LANG and the category variables; a new bed is built because the
    // formatters of the first keep their locale.
    environment.set({ { "LC_ALL", "en_GB.UTF-8" } });
    {
        TestBed bed;
        EXPECT_EQ(call(bed, "getLocaleName").message["value"], "en_GB");
        EXPECT_EQ(call(bed, "getPreferredLanguage").message["value"], "en-GB");
        // British dates put the day first and show four-digit years.
        EXPECT_EQ(call(bed, "dateToString", Json::array({ Json { { "date", 0 } } })).message["value"], "01/01/1970, 00:00");
    }
}

TEST(Globalization, PreferredLanguageComesFromLanguageUnlessTheLocaleIsC)
{
    LogCapture log;
    // The first LANGUAGE entry wins, and @latin becomes the Latn script between language and
    // region.
    ScopedLocaleEnvironment environment({ { "LANG", "de_DE.UTF-8" }, { "LANGUAGE", "sr_RS@latin:fr_CA:de" } });
    TestBed bed;
    EXPECT_EQ(call(bed, "getPreferredLanguage").message, Json({ { "value", "sr-Latn-RS" } }));
    // An empty first entry is skipped and the encoding after the dot is dropped.
    environment.set({ { "LANGUAGE", ":fr_CA.UTF-8:de" } });
    EXPECT_EQ(call(bed, "getPreferredLanguage").message, Json({ { "value", "fr-CA" } }));
    // gettext ignores LANGUAGE under the C locale, and C names no language.
    environment.set({ { "LANG", "C.UTF-8" } });
    // Under C the answer is status 9 with code 0, and the locale name falls back to en_US_POSIX.
    Answer none = call(bed, "getPreferredLanguage");
    EXPECT_EQ(none.status, 9);
    EXPECT_EQ(none.message, error(0, "Unknown error"));
    EXPECT_EQ(call(bed, "getLocaleName").message, Json({ { "value", "en_US_POSIX" } }));
    EXPECT_EQ(log.count("log1"), 3u);
}

TEST(Globalization, FormattersKeepTheLocaleOfCreationWhileNamesFollowTheEnvironment)
{
    ScopedLocaleEnvironment environment({ { "LANG", "de_DE.UTF-8" }, { "TZ", "Europe/Berlin" } });
    TestBed bed;
    EXPECT_EQ(call(bed, "getLocaleName").message["value"], "de_DE");
    // Only the environment changes while the bed and its formatters stay: the locale name and
    // first day of the week follow the new LANG, numbers keep the German form, and the epoch, five
    // hours behind UTC in New York, prints as 19:00 in German layout.
    environment.set({ { "LANG", "en_US.UTF-8" }, { "TZ", "America/New_York" } });
    EXPECT_EQ(call(bed, "getLocaleName").message["value"], "en_US");
    EXPECT_EQ(call(bed, "getFirstDayOfWeek").message["value"], 1);
    EXPECT_EQ(call(bed, "numberToString", Json::array({ Json { { "number", 1234.5 } } })).message["value"], "1.234,5");
    // German text, but the zone is read at the call.
    EXPECT_EQ(call(bed, "dateToString", Json::array({ Json { { "date", 0 } } })).message["value"], "31.12.69, 19:00");
}

TEST(Globalization, StringToDateSplitsInTheUsersZone)
{
    ScopedLocaleEnvironment environment({ { "LANG", "en_US.UTF-8" }, { "TZ", "Asia/Kolkata" } });
    TestBed bed;
    // Lenient: the plain space before PM and an out-of-range day are both accepted.
    Answer answer = call(bed, "stringToDate", Json::array({ Json { { "dateString", "2/30/24, 11:59 PM" } } }));
    ASSERT_EQ(answer.status, 1) << answer.message;
    // The thirtieth day of the second month rolls over into the first day of the next; with months
    // counted from zero that is month 2, day 1, and 11:59 PM becomes hour 23.
    EXPECT_EQ(answer.message, Json({ { "year", 2024 }, { "month", 2 }, { "day", 1 }, { "hour", 23 }, { "minute", 59 }, { "second", 0 }, { "millisecond", 0 } }));
    // Kolkata is five and a half hours ahead of UTC, so the epoch reads 5:30 AM.
    Answer round = call(bed, "dateToString", Json::array({ Json { { "date", 0 } } }));
    EXPECT_EQ(round.message["value"], "1/1/70, 5:30\u202fAM");
}

// Every action gets inputs of every wrong kind in every position it reads; each answers its own
// error, or ignores the option and answers as with the default.
TEST(Globalization, WrongKindsAnswerTheActionsOwnError)
{
    ScopedLocaleEnvironment environment({ { "LANG", "en_US.UTF-8" }, { "TZ", "America/New_York" } });
    TestBed bed;
    // One value of each JSON kind; the loop skips the one matching the key's kind, so number keys
    // skip 12 and string keys skip "text".
    const std::vector<Json> wrongValues { nullptr, true, Json::array({ 1 }), Json::object({ { "a", 1 } }), "text", 12 };
    struct Input {
        std::string action;
        std::string key;
        std::string expectedKind;
        Json error;
    };
    const std::vector<Input> inputs {
        { "dateToString", "date", "number", error(1, "Formatting error") },
        { "isDayLightSavingsTime", "date", "number", error(0, "Unknown error") },
        { "stringToDate", "dateString", "string", error(2, "unable to parse") },
        { "numberToString", "number", "number", error(1, "Unable to format") },
        { "stringToNumber", "numberString", "string", error(2, "Unable to parse") },
        { "getCurrencyPattern", "currencyCode", "string", error(3, "Unable to get pattern") },
    };
    for (const Input& input : inputs) {
        for (const Json& wrong : wrongValues) {
            bool rightKind = (input.expectedKind == "number") ? wrong.is_number() : wrong.is_string();
            if (rightKind)
                continue;
            Answer answer = call(bed, input.action, Json::array({ Json { { input.key, wrong } } }));
            EXPECT_EQ(answer.status, 9) << input.action << " " << wrong.dump();
            EXPECT_EQ(answer.message, input.error) << input.action << " " << wrong.dump();
        }
        // A first argument that is not a dictionary must give the same error as a wrong value.
        Answer absent = call(bed, input.action, Json::array({ "no dictionary", 3 }));
        EXPECT_EQ(absent.message, input.error) << input.action;
    }

    // Dates beyond what a script Date can hold would be clamped by ICU into a wrong date.
    EXPECT_EQ(call(bed, "dateToString", Json::array({ Json { { "date", 1e300 } } })).message, error(1, "Formatting error"));
    EXPECT_EQ(call(bed, "isDayLightSavingsTime", Json::array({ Json { { "date", -1e300 } } })).message, error(0, "Unknown error"));
    // 8.64e15 milliseconds is the largest time a script Date holds, and it still formats, in the
    // year 275760.
    Json farthest { { "date", 8.64e15 }, { "options", { { "formatLength", "long" }, { "selector", "date" } } } };
    EXPECT_EQ(call(bed, "dateToString", Json::array({ farthest })).message["value"], "September 12, 275760");
    // A code of two letters is refused, while a lowercase three-letter code is accepted and echoed
    // as given.
    EXPECT_EQ(call(bed, "getCurrencyPattern", Json::array({ Json { { "currencyCode", "US" } } })).message, error(3, "Unable to get pattern"));
    EXPECT_EQ(call(bed, "getCurrencyPattern", Json::array({ Json { { "currencyCode", "usd" } } })).message["code"], "usd");
    // 2^64 - 1 has no exact double, so it becomes 18446744073709551616, and the formatter shows
    // its first 17 significant digits followed by zeros.
    EXPECT_EQ(call(bed, "numberToString", Json::array({ Json { { "number", 18446744073709551615u } } })).message["value"], "18,446,744,073,709,552,000");
}

TEST(Globalization, OptionsOfTheWrongKindAreIgnored)
{
    ScopedLocaleEnvironment environment({ { "LANG", "en_US.UTF-8" }, { "TZ", "America/New_York" } });
    TestBed bed;
    // Each nested value is of a wrong kind; the last is a dictionary with the right keys but wrong
    // value kinds. Every call must then answer as with no options: short date and time, full month
    // names, decimal numbers and an empty symbol.
    const std::vector<Json> nestedValues { nullptr, "short", Json::array({ "selector", "date" }), 5,
                                           Json { { "formatLength", 4 }, { "selector", Json::array() }, { "type", false }, { "item", nullptr } } };
    for (const Json& nested : nestedValues) {
        auto with = [&](Json dictionary) {
            dictionary["options"] = nested;
            return Json::array({ dictionary });
        };
        EXPECT_EQ(call(bed, "dateToString", with({ { "date", 0 } })).message["value"], "12/31/69, 7:00\u202fPM") << nested.dump();
        EXPECT_EQ(call(bed, "getDatePattern", with({})).message["pattern"], "M/d/yy, h:mm\u202fa") << nested.dump();
        EXPECT_EQ(call(bed, "getDateNames", with({})).message["value"][0], "January") << nested.dump();
        // 0.5 printed as 0.5 rather than 50% shows no percent type was taken.
        EXPECT_EQ(call(bed, "numberToString", with({ { "number", 0.5 } })).message["value"], "0.5") << nested.dump();
        EXPECT_EQ(call(bed, "getNumberPattern", with({})).message["symbol"], "") << nested.dump();
    }
}

TEST(Globalization, AnswersWithoutCallbackDoNotCrash)
{
    ScopedLocaleEnvironment environment({ { "LANG", "en_US.UTF-8" }, { "TZ", "UTC" } });
    TestBed bed;
    // The first three commands have a null callback id and arguments of wrong shapes; the test
    // passes if the batch finishes and cb9, last, is answered with status 1 even though its
    // arguments are nulls.
    bed.run(R"([[null,"Globalization","getLocaleName",[]],[null,"Globalization","dateToString",[7,{"date":0}]],
               [null,"Globalization","stringToNumber",[{"numberString":{}},{"x":1}]],["cb9","Globalization","getFirstDayOfWeek",[null,null]]])");
    const auto& lines = bed.webView().evaluated();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("nativeCallback('cb9',1,{\"value\":1},0)"), std::string::npos) << lines.back();
}

TEST(LocaleEnvironment, ReadsPosixLocaleNames)
{
    struct NameCase {
        const char* posix;
        const char* icu;
    };
    // Encodings and @euro are dropped and @latin becomes the Latn script; C, POSIX, empty,
    // path-like and truncated names give no usable locale.
    for (NameCase c : { NameCase { "de_DE.UTF-8", "de_DE" }, NameCase { "de_DE@euro", "de_DE" }, NameCase { "sr_RS.UTF-8@latin", "sr_Latn_RS" },
                        NameCase { "pt_BR", "pt_BR" }, NameCase { "fr", "fr" }, NameCase { "C", "" }, NameCase { "POSIX", "" },
                        NameCase { "C.UTF-8", "" }, NameCase { "", "" }, NameCase { "../../etc", "" }, NameCase { "de_", "" } }) {
        auto locale = LocaleEnvironment::localeFromPosixName(c.posix);
        // A missing locale compares as an empty string, so the rows expecting "" accept either no
        // locale or one with an empty name.
        EXPECT_EQ(locale ? std::string(locale->getName()) : std::string(), c.icu) << c.posix;
    }
}

} // namespace
} // namespace varnel
