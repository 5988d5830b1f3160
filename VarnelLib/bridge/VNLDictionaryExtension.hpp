#pragma once

#include "platform/Json.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace varnel {

// Typed lookups in a dictionary of bridge values. "Present" includes a JSON null value.
namespace VNLDictionaryExtension {

bool existsValue(const Json& dictionary, const std::string& expected, const std::string& key);
int64_t integerValueForKey(const Json& dictionary, const std::string& key, int64_t defaultValue);
// The range is (lowest, highest); both comparisons are unsigned, so a negative value ends as highest.
int64_t integerValueForKeyWithRange(const Json& dictionary, const std::string& key, int64_t defaultValue,
                                    std::pair<uint64_t, uint64_t> range);
bool typeValueForKey(const Json& dictionary, const std::string& key, bool* isArray, bool* isNull, bool* isNumber,
                     bool* isString);
bool valueForKeyIsArray(const Json& dictionary, const std::string& key);
bool valueForKeyIsNull(const Json& dictionary, const std::string& key);
bool valueForKeyIsString(const Json& dictionary, const std::string& key);
bool valueForKeyIsNumber(const Json& dictionary, const std::string& key);
Json dictionaryWithLowercaseKeys(const Json& dictionary);

// The integer reading of a value: a number's integer part, a string's leading decimal digits
// (after white space and a sign; 0 without digits), and 0 for every other kind.
int64_t integerReading(const Json& value);

} // namespace VNLDictionaryExtension

} // namespace varnel
