/*
 * Answers the page's globalization actions with ICU: it formats and parses dates and numbers,
 * reports their patterns and lists date names. The date, number and currency locales are copied
 * from the environment at construction and again when a web view is attached, while the time zone
 * is read anew for each formatter. Each action reads its values from the options dictionary and
 * builds a formatter from the nested options. It answers through the command delegate with a
 * dictionary, or with a code and message on failure, using the first argument as the callback id.
 */
#include "plugins/locale/VNLGlobalization.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/VNLLog.hpp"
#include "plugins/locale/LocaleEnvironment.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace varnel {

// Date and time lengths for a formatter; the defaults of kShort for both give a formatter that
// shows date and time when no selector is given.
struct VNLGlobalization::DateStyles {
    icu::DateFormat::EStyle date = icu::DateFormat::kShort;
    icu::DateFormat::EStyle time = icu::DateFormat::kShort;
};

namespace {

// Script dates are limited to 100 000 000 days either side of 1970; ICU would silently clamp
// anything further and format a wrong date.
constexpr double largestScriptDate = 8.64e15;

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Returns a pointer into the dictionary, valid only while that optional lives, and null when the
// dictionary is absent, is not an object or lacks the key.
const Json* member(const std::optional<Json>& dictionary, const char* key)
{
    if (!dictionary || !dictionary->is_object())
        return nullptr;
    auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const std::optional<Json>& dictionary, const char* key)
{
    const Json* value = member(dictionary, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Integer and floating values both count as numbers; a string such as "5" does not.
std::optional<double> numberMember(const std::optional<Json>& dictionary, const char* key)
{
    const Json* value = member(dictionary, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

// Rejects NaN, infinities and dates beyond 8.64e15 milliseconds, such as 9e15, before they reach a
// formatter.
std::optional<double> scriptDateMember(const std::optional<Json>& dictionary, const char* key)
{
    auto milliseconds = numberMember(dictionary, key);
    if (!milliseconds || !std::isfinite(*milliseconds) || std::fabs(*milliseconds) > largestScriptDate)
        return std::nullopt;
    return milliseconds;
}

// The nested "options" dictionary, when the page sent one.
std::optional<Json> nestedOptions(const std::optional<Json>& options)
{
    const Json* nested = member(options, "options");
    if (!nested || !nested->is_object())
        return std::nullopt;
    return *nested;
}

// An unknown name yields nothing, so the caller keeps its current length.
std::optional<icu::DateFormat::EStyle> lengthNamed(const std::string& name)
{
    if (name == "short")
        return icu::DateFormat::kShort;
    if (name == "medium")
        return icu::DateFormat::kMedium;
    if (name == "long")
        return icu::DateFormat::kLong;
    if (name == "full")
        return icu::DateFormat::kFull;
    return std::nullopt;
}

// The reference points into the formatter's own symbols and stays valid only as long as the
// formatter does.
const icu::UnicodeString& symbol(const icu::DecimalFormat& formatter, icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    return formatter.getDecimalFormatSymbols()->getConstSymbol(which);
}

// Null when the created formatter is not a DecimalFormat; the pattern actions then report a
// pattern error.
icu::DecimalFormat* asDecimalFormat(icu::NumberFormat* formatter)
{
    return dynamic_cast<icu::DecimalFormat*>(formatter);
}

// Without a string as the first argument, the result goes out with no callback id.
std::optional<std::string> callbackIdOf(const Json& arguments)
{
    if (arguments.is_array() && !arguments.empty() && arguments[0].is_string())
        return arguments[0].get<std::string>();
    return std::nullopt;
}

// Walks every ISO currency ICU lists, current and historic, and stops at the first exact match; a
// failing enumeration reads as unknown.
bool isKnownCurrency(const std::string& code)
{
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* currencies = ucurr_openISOCurrencies(UCURR_ALL, &status);
    bool known = false;
    while (U_SUCCESS(status) && !known) {
        const char* next = uenum_next(currencies, nullptr, &status);
        if (!next)
            break;
        known = code == next;
    }
    uenum_close(currencies);
    return known;
}

// Accepts exactly three letters in any case and upper-cases them, so "eur" gives "EUR", while
// "EU1" or "EURO" give nothing.
std::optional<std::string> currencyCodeFrom(const std::string& text)
{
    if (text.size() != 3)
        return std::nullopt;
    std::string code;
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return std::nullopt;
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return isKnownCurrency(code) ? std::optional(code) : std::nullopt;
}

} // namespace

// Copying here means the locale members are set even before initWithWebView runs.
VNLGlobalization::VNLGlobalization()
{
    registerLegacyAction("getPreferredLanguage", &VNLGlobalization::getPreferredLanguage);
    registerLegacyAction("getLocaleName", &VNLGlobalization::getLocaleName);
    registerLegacyAction("dateToString", &VNLGlobalization::dateToString);
    registerLegacyAction("stringToDate", &VNLGlobalization::stringToDate);
    registerLegacyAction("getDatePattern", &VNLGlobalization::getDatePattern);
    registerLegacyAction("getDateNames", &VNLGlobalization::getDateNames);
    registerLegacyAction("isDayLightSavingsTime", &VNLGlobalization::isDayLightSavingsTime);
    registerLegacyAction("getFirstDayOfWeek", &VNLGlobalization::getFirstDayOfWeek);
    registerLegacyAction("numberToString", &VNLGlobalization::numberToString);
    registerLegacyAction("stringToNumber", &VNLGlobalization::stringToNumber);
    registerLegacyAction("getNumberPattern", &VNLGlobalization::getNumberPattern);
    registerLegacyAction("getCurrencyPattern", &VNLGlobalization::getCurrencyPattern);
    copyCurrentLocales();
}

VNLGlobalization::~VNLGlobalization() = default;

void VNLGlobalization::initWithWebView(platform::WebView* webView)
{
    VNLPlugin::initWithWebView(webView);
    // Copying again picks up environment changes made between construction and attachment.
    copyCurrentLocales();
}

// Each category is looked up on its own, so LC_TIME, LC_NUMERIC and LC_MONETARY may name different
// locales.
void VNLGlobalization::copyCurrentLocales()
{
    m_dateLocale = LocaleEnvironment::locale(LocaleEnvironment::Category::Time);
    m_numberLocale = LocaleEnvironment::locale(LocaleEnvironment::Category::Numeric);
    m_currencyLocale = LocaleEnvironment::locale(LocaleEnvironment::Category::Monetary);
}

// Nothing is sent when no command delegate is attached.
void VNLGlobalization::answer(const Json& arguments, Json message)
{
    if (commandDelegate())
        commandDelegate()->sendPluginResult(
            VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusOK, std::move(message)),
            callbackIdOf(arguments));
}

void VNLGlobalization::fail(const Json& arguments, VNLLocaleError code, const char* message)
{
    Json error { { "code", static_cast<int>(code) }, { "message", message } };
    if (commandDelegate())
        commandDelegate()->sendPluginResult(
            VNLPluginResult::resultWithStatusMessageAsDictionary(VNLStatusError, std::move(error)),
            callbackIdOf(arguments));
}

// Without nested options both styles stay short; a selector seen before any formatLength uses
// kShort.
VNLGlobalization::DateStyles VNLGlobalization::dateStylesFrom(const std::optional<Json>& options)
{
    DateStyles styles;
    auto nested = nestedOptions(options);
    if (!nested)
        return styles;
    // Visited in the page's order: "selector" applies the length current at that moment, so a
    // "formatLength" that comes after it no longer reaches the styles.
    icu::DateFormat::EStyle length = icu::DateFormat::kShort;
    for (const auto& [key, value] : nested->items()) {
        if (!value.is_string())
            continue;
        const std::string& text = value.get_ref<const std::string&>();
        // With formatLength "long" and selector "date", the styles become a kLong date and a kNone
        // time; selector text other than the three listed leaves the styles unchanged.
        if (key == "formatLength") {
            length = lengthNamed(text).value_or(length);
        } else if (key == "selector") {
            if (text == "date")
                styles = { length, icu::DateFormat::kNone };
            else if (text == "time")
                styles = { icu::DateFormat::kNone, length };
            else if (text == "date and time")
                styles = { length, length };
        }
    }
    return styles;
}

// The formatter takes ownership of a fresh time zone read from the environment, so each call
// reflects the current TZ; a null formatter is returned as it is.
std::unique_ptr<icu::DateFormat> VNLGlobalization::makeDateFormatter(const DateStyles& styles) const
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(styles.date, styles.time, m_dateLocale));
    if (formatter)
        formatter->adoptTimeZone(LocaleEnvironment::timeZone().release());
    return formatter;
}

// Anything other than "percent" or "currency", including a missing type, gives the decimal style.
VNLGlobalization::NumberStyle VNLGlobalization::numberStyleFrom(const std::optional<Json>& options)
{
    auto type = stringMember(nestedOptions(options), "type");
    if (type == "percent")
        return NumberStyle::Percent;
    if (type == "currency")
        return NumberStyle::Currency;
    return NumberStyle::Decimal;
}

// Currency formatters use the monetary locale, while decimal and percent formatters use the
// numeric one; any ICU failure yields null rather than a formatter.
std::unique_ptr<icu::NumberFormat> VNLGlobalization::makeNumberFormatter(NumberStyle style) const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter;
    switch (style) {
    case NumberStyle::Decimal:
        formatter.reset(icu::NumberFormat::createInstance(m_numberLocale, UNUM_DECIMAL, status));
        break;
    case NumberStyle::Percent:
        formatter.reset(icu::NumberFormat::createInstance(m_numberLocale, UNUM_PERCENT, status));
        break;
    case NumberStyle::Currency:
        formatter.reset(icu::NumberFormat::createInstance(m_currencyLocale, UNUM_CURRENCY, status));
        break;
    }
    if (U_FAILURE(status))
        return nullptr;
    return formatter;
}

void VNLGlobalization::getPreferredLanguage(Json& arguments, std::optional<Json>&)
{
    VNLLog("log1");
    auto languages = LocaleEnvironment::preferredLanguages();
    // Empty, for instance, when the messages locale is C, POSIX, unset or malformed; this case is
    // answered as an error.
    if (languages.empty())
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    answer(arguments, Json { { "value", languages.front() } });
}

void VNLGlobalization::getLocaleName(Json& arguments, std::optional<Json>&)
{
    std::string identifier = LocaleEnvironment::localeIdentifier();
    if (identifier.empty())
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    answer(arguments, Json { { "value", identifier } });
}

void VNLGlobalization::dateToString(Json& arguments, std::optional<Json>& options)
{
    // The date is in milliseconds since 1970, the unit UDate also uses, so it goes to ICU
    // unchanged.
    auto date = scriptDateMember(options, "date");
    auto formatter = makeDateFormatter(dateStylesFrom(options));
    if (!date || !formatter)
        return fail(arguments, VNLLocaleErrorFormat, "Formatting error");
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    formatter->format(*date, text, nullptr, status);
    // An empty string counts as a failure even when ICU reports success.
    if (U_FAILURE(status) || text.isEmpty())
        return fail(arguments, VNLLocaleErrorFormat, "Formatting error");
    answer(arguments, Json { { "value", utf8(text) } });
}

void VNLGlobalization::stringToDate(Json& arguments, std::optional<Json>& options)
{
    auto dateString = stringMember(options, "dateString");
    auto formatter = makeDateFormatter(dateStylesFrom(options));
    if (!dateString || !formatter)
        return fail(arguments, VNLLocaleErrorParse, "unable to parse");
    // Lenient parsing accepts input that deviates from the pattern, but the check below still
    // requires the whole string to be consumed, so text with trailing junk fails.
    formatter->setLenient(true);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(*dateString);
    icu::ParsePosition position(0);
    UDate date = formatter->parse(text, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return fail(arguments, VNLLocaleErrorParse, "unable to parse");

    UErrorCode status = U_ZERO_ERROR;
    // The calendar owns the released time zone and splits the parsed instant into local fields in
    // the current zone.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        LocaleEnvironment::timeZone().release(), LocaleEnvironment::locale(LocaleEnvironment::Category::Time),
        status));
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorParse, "unable to parse");
    calendar->setTime(date, status);
    // UCAL_MONTH counts from 0, so March comes out as 2; milliseconds are always reported as 0.
    Json parts {
        { "year", calendar->get(UCAL_YEAR, status) },
        { "month", calendar->get(UCAL_MONTH, status) },
        { "day", calendar->get(UCAL_DATE, status) },
        { "hour", calendar->get(UCAL_HOUR_OF_DAY, status) },
        { "minute", calendar->get(UCAL_MINUTE, status) },
        { "second", calendar->get(UCAL_SECOND, status) },
        { "millisecond", 0 },
    };
    // The status accumulates across every get, so any failing field fails the whole answer.
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorParse, "unable to parse");
    answer(arguments, std::move(parts));
}

void VNLGlobalization::getDatePattern(Json& arguments, std::optional<Json>& options)
{
    auto formatter = makeDateFormatter(dateStylesFrom(options));
    // Only a SimpleDateFormat exposes a pattern; any other formatter, or a null one, is a pattern
    // error.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatter.get());
    if (!simple)
        return fail(arguments, VNLLocaleErrorPattern, "Pattern error");
    icu::UnicodeString pattern;
    simple->toPattern(pattern);

    const icu::TimeZone& zone = simple->getTimeZone();
    UDate now = icu::Calendar::getNow();
    int32_t rawOffset = 0;
    int32_t daylightOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(now, false, rawOffset, daylightOffset, status);
    if (U_FAILURE(status) || pattern.isEmpty())
        return fail(arguments, VNLLocaleErrorPattern, "Pattern error");
    icu::UnicodeString abbreviation;
    // The short name depends on whether daylight saving is in effect now; for example, a daylight
    // offset of 3600000 ms picks the summer abbreviation.
    zone.getDisplayName(daylightOffset != 0, icu::TimeZone::SHORT, m_dateLocale, abbreviation);
    // utc_offset is in whole seconds with daylight included, so 3600000 + 3600000 ms gives 7200;
    // dst_offset is in seconds as a floating value, such as 3600.0.
    answer(arguments, Json {
                          { "pattern", utf8(pattern) },
                          { "timezone", utf8(abbreviation) },
                          { "utc_offset", (rawOffset + daylightOffset) / 1000 },
                          { "dst_offset", daylightOffset / 1000.0 },
                      });
}

void VNLGlobalization::getDateNames(Json& arguments, std::optional<Json>& options)
{
    // The defaults are wide month names; values other than the listed words leave a setting as it
    // was.
    bool wide = true;
    bool months = true;
    if (auto nested = nestedOptions(options)) {
        for (const auto& [key, value] : nested->items()) {
            if (!value.is_string())
                continue;
            const std::string& text = value.get_ref<const std::string&>();
            if (key == "type" && (text == "narrow" || text == "wide"))
                wide = text == "wide";
            else if (key == "item" && (text == "months" || text == "days"))
                months = text == "months";
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(m_dateLocale, status);
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    // A narrow request is answered with ICU's abbreviated width, not its narrow one.
    auto width = wide ? icu::DateFormatSymbols::WIDE : icu::DateFormatSymbols::ABBREVIATED;
    int32_t count = 0;
    const icu::UnicodeString* names = months
        ? symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, width)
        : symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
    // ICU's weekday list keeps an empty slot 0 so that index 1 is Sunday.
    int32_t first = months ? 0 : 1;
    Json value = Json::array();
    // A null name list leaves the array empty, which is then answered as an error.
    for (int32_t index = first; names && index < count; ++index)
        value.push_back(utf8(names[index]));
    if (value.empty())
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    answer(arguments, Json { { "value", std::move(value) } });
}

void VNLGlobalization::isDayLightSavingsTime(Json& arguments, std::optional<Json>& options)
{
    auto date = scriptDateMember(options, "date");
    if (!date)
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    auto zone = LocaleEnvironment::timeZone();
    int32_t rawOffset = 0;
    int32_t daylightOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    // With local set to false, the date is read as UTC milliseconds; any non-zero daylight offset
    // counts as daylight saving time.
    zone->getOffset(*date, false, rawOffset, daylightOffset, status);
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    answer(arguments, Json { { "dst", daylightOffset != 0 } });
}

void VNLGlobalization::getFirstDayOfWeek(Json& arguments, std::optional<Json>&)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(LocaleEnvironment::locale(LocaleEnvironment::Category::Time), status));
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorGeneral, "Unknown error");
    // ICU numbers the days from 1 for Sunday to 7 for Saturday, so a Monday start answers 2.
    answer(arguments, Json { { "value", static_cast<int>(first) } });
}

void VNLGlobalization::numberToString(Json& arguments, std::optional<Json>& options)
{
    auto number = numberMember(options, "number");
    auto formatter = makeNumberFormatter(numberStyleFrom(options));
    if (!number || !formatter)
        return fail(arguments, VNLLocaleErrorFormat, "Unable to format");
    icu::UnicodeString text;
    // The text depends on the style; for example, 0.25 formats as "25%" with the percent style in
    // an English locale.
    formatter->format(*number, text);
    if (text.isEmpty())
        return fail(arguments, VNLLocaleErrorFormat, "Unable to format");
    answer(arguments, Json { { "value", utf8(text) } });
}

void VNLGlobalization::stringToNumber(Json& arguments, std::optional<Json>& options)
{
    auto numberString = stringMember(options, "numberString");
    NumberStyle style = numberStyleFrom(options);
    auto formatter = makeNumberFormatter(style);
    if (!numberString || !formatter)
        return fail(arguments, VNLLocaleErrorParse, "Unable to parse");
    // Only currency parsing is lenient, so symbols or spacing that differ from the locale's
    // pattern are tolerated there, while decimal and percent input must match strictly.
    formatter->setLenient(style == NumberStyle::Currency);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(*numberString);
    icu::Formattable value;
    icu::ParsePosition position(0);
    formatter->parse(text, value, position);
    UErrorCode status = U_ZERO_ERROR;
    // getDouble also converts integer results, so "42" answers 42.
    double number = value.getDouble(status);
    // "NaN" and "∞" parse, but JSON has no value for them.
    bool whole = position.getErrorIndex() < 0 && position.getIndex() == text.length();
    // A partial parse such as "12abc" fails because the index stops before the end.
    if (!whole || U_FAILURE(status) || !std::isfinite(number))
        return fail(arguments, VNLLocaleErrorParse, "Unable to parse");
    answer(arguments, Json { { "value", number } });
}

void VNLGlobalization::getNumberPattern(Json& arguments, std::optional<Json>& options)
{
    NumberStyle style = numberStyleFrom(options);
    auto formatter = makeNumberFormatter(style);
    auto* decimal = asDecimalFormat(formatter.get());
    if (!decimal)
        return fail(arguments, VNLLocaleErrorPattern, "Pattern error");
    icu::UnicodeString pattern;
    decimal->toPattern(pattern);
    if (pattern.isEmpty())
        return fail(arguments, VNLLocaleErrorPattern, "Pattern error");

    using Symbols = icu::DecimalFormatSymbols;
    // The style symbol stays empty for the decimal style.
    std::string styleSymbol;
    if (style == NumberStyle::Currency)
        styleSymbol = utf8(symbol(*decimal, Symbols::kCurrencySymbol));
    else if (style == NumberStyle::Percent)
        styleSymbol = utf8(symbol(*decimal, Symbols::kPercentSymbol));
    // fraction is the minimum number of fraction digits, and rounding is the rounding increment,
    // which ICU reports as 0 when the pattern has none.
    answer(arguments, Json {
                          { "pattern", utf8(pattern) },
                          { "symbol", styleSymbol },
                          { "fraction", decimal->getMinimumFractionDigits() },
                          { "rounding", decimal->getRoundingIncrement() },
                          { "positive", utf8(symbol(*decimal, Symbols::kPlusSignSymbol)) },
                          { "negative", utf8(symbol(*decimal, Symbols::kMinusSignSymbol)) },
                          { "decimal", utf8(symbol(*decimal, Symbols::kDecimalSeparatorSymbol)) },
                          { "grouping", utf8(symbol(*decimal, Symbols::kGroupingSeparatorSymbol)) },
                      });
}

void VNLGlobalization::getCurrencyPattern(Json& arguments, std::optional<Json>& options)
{
    auto pageCode = stringMember(options, "currencyCode");
    // The normalised code drives ICU, while the answer's code field echoes the page's own text.
    auto code = pageCode ? currencyCodeFrom(*pageCode) : std::nullopt;
    if (!code)
        return fail(arguments, VNLLocaleErrorPattern, "Unable to get pattern");

    icu::UnicodeString isoCode = icu::UnicodeString::fromUTF8(*code);
    UErrorCode status = U_ZERO_ERROR;
    // Both calls share one status, so a failure in either is caught by the check below, along with
    // a missing DecimalFormat.
    int32_t fractionDigits = ucurr_getDefaultFractionDigits(isoCode.getTerminatedBuffer(), &status);
    double roundingIncrement = ucurr_getRoundingIncrement(isoCode.getTerminatedBuffer(), &status);
    auto formatter = makeNumberFormatter(NumberStyle::Currency);
    auto* decimal = asDecimalFormat(formatter.get());
    if (U_FAILURE(status) || !decimal)
        return fail(arguments, VNLLocaleErrorPattern, "Unable to get pattern");
    // The formatter is switched to the requested currency, and its international currency symbol
    // is then replaced by the ISO code through a modified copy of its symbols, because the
    // formatter only hands out a const view.
    decimal->setCurrency(isoCode.getTerminatedBuffer(), status);
    icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
    symbols.setSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol, isoCode);
    decimal->setDecimalFormatSymbols(symbols);
    // This check also covers setCurrency, whose status was not tested before the symbols were
    // replaced.
    if (U_FAILURE(status))
        return fail(arguments, VNLLocaleErrorPattern, "Unable to get pattern");

    icu::UnicodeString pattern;
    decimal->toPattern(pattern);
    using Symbols = icu::DecimalFormatSymbols;
    // The separators are the monetary ones, which in some locales differ from the plain decimal
    // and grouping separators.
    answer(arguments, Json {
                          { "pattern", utf8(pattern) },
                          { "code", *pageCode },
                          { "fraction", fractionDigits },
                          { "rounding", roundingIncrement },
                          { "decimal", utf8(symbol(*decimal, Symbols::kMonetarySeparatorSymbol)) },
                          { "grouping", utf8(symbol(*decimal, Symbols::kMonetaryGroupingSeparatorSymbol)) },
                      });
}

} // namespace varnel
