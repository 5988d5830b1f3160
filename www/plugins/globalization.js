// ---------------------------------------------------------------------------------------------
// Globalization: the user's language and locale, and locale-aware dates, numbers and currencies.
// Installed as navigator.globalization. Every call answers once: success(result) or
// fail({code, message}) with code 0 unknown, 1 formatting, 2 parsing, 3 pattern.
// Dates travel as milliseconds since 1970-01-01 00:00 UTC.
// ---------------------------------------------------------------------------------------------
(function () {
    var SERVICE = "Globalization";

    function call(action, args, success, fail) {
        if (typeof success !== "function") {
            throw new TypeError("navigator.globalization." + action + ": success callback required");
        }
        varnel.exec(success, typeof fail === "function" ? fail : function () {}, SERVICE, action, args);
    }

    function millisecondsOf(date) {
        return date instanceof Date ? date.valueOf() : date;
    }

    var globalization = {
        GlobalizationError: {
            UNKNOWN_ERROR: 0,
            FORMATTING_ERROR: 1,
            PARSING_ERROR: 2,
            PATTERN_ERROR: 3
        },

        // success({value: "de-DE"})
        getPreferredLanguage: function (success, fail) {
            call("getPreferredLanguage", [], success, fail);
        },

        // success({value: "de_DE"})
        getLocaleName: function (success, fail) {
            call("getLocaleName", [], success, fail);
        },

        // options: {formatLength: "short"|"medium"|"long"|"full", selector: "date"|"time"|"date and time"}
        // success({value: text})
        dateToString: function (date, success, fail, options) {
            call("dateToString", [{ date: millisecondsOf(date), options: options || {} }], success, fail);
        },

        // success({year, month (0 for January), day, hour, minute, second, millisecond})
        stringToDate: function (dateString, success, fail, options) {
            call("stringToDate", [{ dateString: dateString, options: options || {} }], success, fail);
        },

        // success({pattern, timezone, utc_offset, dst_offset})
        getDatePattern: function (success, fail, options) {
            call("getDatePattern", [{ options: options || {} }], success, fail);
        },

        // options: {type: "narrow"|"wide", item: "months"|"days"}; success({value: [names]})
        getDateNames: function (success, fail, options) {
            call("getDateNames", [{ options: options || {} }], success, fail);
        },

        // success({dst: boolean})
        isDayLightSavingsTime: function (date, success, fail) {
            call("isDayLightSavingsTime", [{ date: millisecondsOf(date) }], success, fail);
        },

        // success({value: 1..7}), 1 for Sunday
        getFirstDayOfWeek: function (success, fail) {
            call("getFirstDayOfWeek", [], success, fail);
        },

        // options: {type: "decimal"|"percent"|"currency"}; success({value: text})
        numberToString: function (number, success, fail, options) {
            call("numberToString", [{ number: number, options: options || {} }], success, fail);
        },

        // success({value: number})
        stringToNumber: function (numberString, success, fail, options) {
            call("stringToNumber", [{ numberString: numberString, options: options || {} }], success, fail);
        },

        // success({pattern, symbol, fraction, rounding, positive, negative, decimal, grouping})
        getNumberPattern: function (success, fail, options) {
            call("getNumberPattern", [{ options: options || {} }], success, fail);
        },

        // currencyCode: ISO 4217, e.g. "EUR"; success({pattern, code, fraction, rounding, decimal, grouping})
        getCurrencyPattern: function (currencyCode, success, fail) {
            call("getCurrencyPattern", [{ currencyCode: currencyCode }], success, fail);
        }
    };

    if (typeof navigator !== "undefined") {
        navigator.globalization = globalization;
    }
})();
