/*
 * Typed reads from a JSON dictionary of bridge values, plus an integer conversion that accepts
 * booleans, numbers and numeric strings. Every key lookup goes through one helper that treats a
 * non-object like an empty dictionary. The range clamp and the typed key readers are built on the
 * integer conversion, and string comparison and key lowering use GLib's UTF-8 case functions.
 */
#include "bridge/VNLDictionaryExtension.hpp"

#include <cctype>
#include <cmath>
#include <glib.h>

namespace varnel::VNLDictionaryExtension {

namespace {

const Json* valueForKey(const Json& dictionary, const std::string& key)
{
    // A non-object dictionary behaves as if no key exists.
    if (!dictionary.is_object())
        return nullptr;
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &*found;
}

int64_t leadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before value * 10 + digit can overflow and saturates to the signed limit instead.
        if (value > (INT64_MAX - 9) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + (text[i] - '0');
    }
    // For example, "  -42abc" gives -42, and "abc" gives 0.
    return negative ? -value : value;
}

} // namespace

int64_t integerReading(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            return 0;
        // Doubles from 9.2e18 upward, or from -9.2e18 downward, are clamped to the limits so the
        // cast below never leaves the int64 range.
        if (number >= 9.2e18)
            return INT64_MAX;
        if (number <= -9.2e18)
            return INT64_MIN;
        // Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3.
        return static_cast<int64_t>(number);
    }
    if (value.is_string())
        return leadingInteger(value.get_ref<const std::string&>());
    return 0;
}

bool existsValue(const Json& dictionary, const std::string& expected, const std::string& key)
{
    const Json* value = valueForKey(dictionary, key);
    if (!value || !value->is_string())
        return false;
    // Compares by Unicode case folding, so "YES" matches "yes". A missing or non-string value
    // never matches.
    gchar* a = g_utf8_casefold(value->get_ref<const std::string&>().c_str(), -1);
    gchar* b = g_utf8_casefold(expected.c_str(), -1);
    const bool same = g_strcmp0(a, b) == 0;
    g_free(a);
    g_free(b);
    return same;
}

int64_t integerValueForKey(const Json& dictionary, const std::string& key, int64_t defaultValue)
{
    const Json* value = valueForKey(dictionary, key);
    return value ? integerReading(*value) : defaultValue;
}

int64_t integerValueForKeyWithRange(const Json& dictionary, const std::string& key, int64_t defaultValue,
                                    std::pair<uint64_t, uint64_t> range)
{
    // For example, with range (1, 10), a stored 15 gives 10 and 0 gives 1.
    const auto value = static_cast<uint64_t>(integerValueForKey(dictionary, key, defaultValue));
    if (value < range.first)
        return static_cast<int64_t>(range.first);
    if (value > range.second)
        return static_cast<int64_t>(range.second);
    return static_cast<int64_t>(value);
}

bool typeValueForKey(const Json& dictionary, const std::string& key, bool* isArray, bool* isNull, bool* isNumber,
                     bool* isString)
{
    const Json* value = valueForKey(dictionary, key);
    // When the key is absent the flags are left untouched, and the function returns true either
    // way.
    if (value) {
        if (isArray)
            *isArray = value->is_array();
        if (isNull)
            *isNull = value->is_null();
        if (isNumber)
            *isNumber = value->is_number() || value->is_boolean();
        if (isString)
            *isString = value->is_string();
    }
    return true;
}

bool valueForKeyIsArray(const Json& dictionary, const std::string& key)
{
    const Json* value = valueForKey(dictionary, key);
    return value && value->is_array();
}

bool valueForKeyIsNull(const Json& dictionary, const std::string& key)
{
    const Json* value = valueForKey(dictionary, key);
    return value && value->is_null();
}

bool valueForKeyIsString(const Json& dictionary, const std::string& key)
{
    const Json* value = valueForKey(dictionary, key);
    return value && value->is_string();
}

bool valueForKeyIsNumber(const Json& dictionary, const std::string& key)
{
    const Json* value = valueForKey(dictionary, key);
    return value && (value->is_number() || value->is_boolean());
}

Json dictionaryWithLowercaseKeys(const Json& dictionary)
{
    Json lowered = Json::object();
    if (!dictionary.is_object())
        return lowered;
    // Keys that differ only in case collapse to one, and the later one in iteration order keeps
    // its value.
    for (const auto& [key, value] : dictionary.items()) {
        gchar* lower = g_utf8_strdown(key.c_str(), -1);
        lowered[lower] = value;
        g_free(lower);
    }
    return lowered;
}

} // namespace varnel::VNLDictionaryExtension
