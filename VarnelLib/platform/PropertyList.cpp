/*
 * Converts between libplist trees and Json: parse and readFile turn XML or binary bytes into Json
 * through a recursive toJson, while serialize and writeFile build a tree with fromJson and have
 * libplist emit it. PlistNode owns each root, so the tree is freed on every return path.
 */
#include "platform/PropertyList.hpp"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <plist/plist.h>
#include <sstream>
#include <unistd.h>

namespace varnel::platform {

namespace {

// Plist dates count seconds from 2001; adding this offset gives seconds since 1970.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

struct PlistNode {
    plist_t node = nullptr;
    ~PlistNode() { if (node) plist_free(node); }
};

Json toJson(plist_t node);

// The Json object keeps the dictionary's iteration order because Json is ordered.
Json dictToJson(plist_t node)
{
    Json object = Json::object();
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    while (iter) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        // A null key marks the end of the dictionary; each returned key is this code's to free.
        if (!key)
            break;
        object[key] = toJson(value);
        std::free(key);
    }
    std::free(iter);
    return object;
}

Json toJson(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    // Unsigned plist integers are stored as signed 64-bit Json integers.
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<int64_t>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING:
    // Keys are read as plain strings; a missing text gives an empty string.
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        Json value = text ? std::string(text) : std::string();
        std::free(text);
        return value;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // Data becomes Base64 text, so three bytes turn into four characters.
        gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes), length);
        Json value = std::string(base64);
        g_free(base64);
        std::free(bytes);
        return value;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // For example 1 second and 500000 microseconds give 978307201.5.
        return kSecondsFrom1970To2001 + seconds + microseconds / 1e6;
    }
    case PLIST_ARRAY: {
        Json array = Json::array();
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            array.push_back(toJson(plist_array_get_item(node, i)));
        return array;
    }
    case PLIST_DICT:
        return dictToJson(node);
    default:
        // Any other node type becomes Json null.
        return nullptr;
    }
}

plist_t fromJson(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return plist_new_bool(value.get<bool>());
    case Json::value_t::number_integer:
        return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case Json::value_t::number_unsigned:
        return plist_new_uint(value.get<uint64_t>());
    case Json::value_t::number_float:
        return plist_new_real(value.get<double>());
    case Json::value_t::string:
        return plist_new_string(value.get_ref<const std::string&>().c_str());
    case Json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& item : value)
            plist_array_append_item(array, fromJson(item));
        return array;
    }
    case Json::value_t::object: {
        plist_t dict = plist_new_dict();
        // Dictionary entries are written in the Json object's insertion order.
        for (const auto& [key, item] : value.items())
            plist_dict_set_item(dict, key.c_str(), fromJson(item));
        return dict;
    }
    default:
        // Property lists have no null; an empty string is the closest harmless stand-in.
        return plist_new_string("");
    }
}

} // namespace

std::optional<Json> PropertyList::parse(const std::string& bytes)
{
    // The library takes 32-bit lengths, so larger input, like empty input, yields nothing.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return std::nullopt;
    PlistNode root;
    const auto length = static_cast<uint32_t>(bytes.size());
    // The format is detected from the bytes themselves, not from a file name.
    if (plist_is_binary(bytes.data(), length))
        plist_from_bin(bytes.data(), length, &root.node);
    else
        plist_from_xml(bytes.data(), length, &root.node);
    // Bytes that neither parser accepts leave the root null.
    if (!root.node)
        return std::nullopt;
    return toJson(root.node);
}

std::optional<Json> PropertyList::readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file gives nothing, as does an empty one through parse.
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return parse(contents.str());
}

std::string PropertyList::serialize(const Json& value, Format format)
{
    PlistNode root;
    root.node = fromJson(value);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.node, &bytes, &length);
    else
        plist_to_xml(root.node, &bytes, &length);
    // If the library produced no buffer the result is an empty string.
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    std::free(bytes);
    return text;
}

bool PropertyList::writeFile(const std::string& path, const Json& value, Format format)
{
    const std::string bytes = serialize(value, format);
    // Any leftover file at the temporary path is truncated and reused.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.flush();
        // The flush surfaces write errors before the stream closes; the partial temporary file is
        // then removed.
        if (!file) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // The rename replaces the target in one step, so readers see either the old file or the new
    // one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace varnel::platform
