#pragma once

#include "bridge/VNLPlugin.hpp"

#include <unicode/locid.h>

#include <memory>
#include <optional>
#include <string>

U_NAMESPACE_BEGIN
class DateFormat;
class NumberFormat;
U_NAMESPACE_END

namespace varnel {

enum VNLLocaleError : int {
    VNLLocaleErrorGeneral = 0,
    VNLLocaleErrorFormat = 1,
    VNLLocaleErrorParse = 2,
    VNLLocaleErrorPattern = 3,
};

// The user's language and locale, and the locale's rules for dates, numbers and currencies,
// all from ICU. Formatters use the locales copied when the plugin is initialised; the language,
// the locale name, the first weekday, the calendar and the time zone are read at each call.
class VNLGlobalization : public VNLPlugin {
public:
    VNLGlobalization();
    ~VNLGlobalization() override;

    void initWithWebView(platform::WebView* webView) override;

    void getPreferredLanguage(Json& arguments, std::optional<Json>& options);
    void getLocaleName(Json& arguments, std::optional<Json>& options);
    void dateToString(Json& arguments, std::optional<Json>& options);
    void stringToDate(Json& arguments, std::optional<Json>& options);
    void getDatePattern(Json& arguments, std::optional<Json>& options);
    void getDateNames(Json& arguments, std::optional<Json>& options);
    void isDayLightSavingsTime(Json& arguments, std::optional<Json>& options);
    void getFirstDayOfWeek(Json& arguments, std::optional<Json>& options);
    void numberToString(Json& arguments, std::optional<Json>& options);
    void stringToNumber(Json& arguments, std::optional<Json>& options);
    void getNumberPattern(Json& arguments, std::optional<Json>& options);
    void getCurrencyPattern(Json& arguments, std::optional<Json>& options);

private:
    struct DateStyles;
    enum class NumberStyle { Decimal, Percent, Currency };

    static DateStyles dateStylesFrom(const std::optional<Json>& options);
    static NumberStyle numberStyleFrom(const std::optional<Json>& options);

    void copyCurrentLocales();
    std::unique_ptr<icu::DateFormat> makeDateFormatter(const DateStyles& styles) const;
    std::unique_ptr<icu::NumberFormat> makeNumberFormatter(NumberStyle style) const;

    void answer(const Json& arguments, Json message);
    void fail(const Json& arguments, VNLLocaleError code, const char* message);

    icu::Locale m_dateLocale;
    icu::Locale m_numberLocale;
    icu::Locale m_currencyLocale;
};

} // namespace varnel
