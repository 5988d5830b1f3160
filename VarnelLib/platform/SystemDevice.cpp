/*
 * Reads the machine's facts from files and system calls: the model from the DMI product-name file,
 * the system version from the first readable os-release file or else the kernel release from
 * uname, and the name from GLib's host name. The file paths come from Sources, so other files can
 * be read in their place. Each query reads afresh and caches nothing, and the idiom is set to Pad
 * when the device is built.
 */
#include "platform/SystemDevice.hpp"

#include <fstream>
#include <glib.h>
#include <optional>
#include <sstream>
#include <sys/utsname.h>

namespace varnel::platform {

namespace {

// Yields the whole file as bytes, or nothing when it cannot be opened or a read error sets badbit.
std::optional<std::string> readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

std::string trimmed(const std::string& text)
{
    const auto blank = " \t\r\n";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string::npos)
        return {};
    // When a first non-blank character exists, a last one does too; for example "  ab \n" gives
    // first 2 and last 3, so substr(2, 2) is "ab".
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

std::string unquoted(const std::string& value)
{
    // Strips one pair of matching single or double quotes and drops each backslash that escapes
    // the next inner character. For example "a\"b" in quotes becomes a"b. A backslash just before
    // the closing quote is kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string inner;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[i] == '\\' && i + 2 < value.size())
                ++i;
            inner += value[i];
        }
        return inner;
    }
    return value;
}

} // namespace

SystemDevice::SystemDevice()
    : SystemDevice(Sources {})
{
}

SystemDevice::SystemDevice(Sources sources)
    : m_sources(std::move(sources))
{
    setIdiom(DeviceIdiom::Pad);
}

std::string SystemDevice::model() const
{
    // The DMI file is missing on many ARM boards and in containers.
    if (auto text = readTextFile(m_sources.productNameFile)) {
        auto product = trimmed(*text);
        if (!product.empty())
            return product;
    }
    return genericModel;
}

std::string SystemDevice::name() const
{
    return g_get_host_name();
}

std::string SystemDevice::systemVersion() const
{
    // Only the first readable file is consulted. The break stops the loop even when that file has
    // no VERSION_ID, so the second file is read only when the first cannot be opened.
    for (const auto& file : m_sources.osReleaseFiles) {
        auto text = readTextFile(file);
        if (!text)
            continue;
        auto version = osReleaseValue(*text, "VERSION_ID");
        if (!version.empty())
            return version;
        break;
    }
    // Rolling distributions carry no VERSION_ID; the kernel's release is the closest version.
    struct utsname system {};
    if (uname(&system) == 0)
        return system.release;
    return {};
}

std::string SystemDevice::osReleaseValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = key + "=";
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // A starts-with test whose prefix includes "=", so VERSION does not match a VERSION_ID
        // line; the first matching line wins.
        if (line.rfind(prefix, 0) == 0)
            return unquoted(line.substr(prefix.size()));
    }
    return {};
}

} // namespace varnel::platform
