/*
 * Keeps preferences as one JSON object read lazily from a property-list file and guarded by a
 * mutex. Reads go through object(), and writes load first too, so changes stay in memory until
 * synchronize writes the whole object back.
 */
#include "platform/UserDefaults.hpp"

#include "platform/PropertyList.hpp"

namespace varnel::platform {

UserDefaults::UserDefaults(std::string path)
    : m_path(std::move(path))
{
}

void UserDefaults::loadIfNeeded() const
{
    // Loads once per instance, so later changes made to the file by others are not seen; callers
    // already hold m_mutex.
    if (m_values)
        return;
    auto stored = PropertyList::readFile(m_path);
    // A missing or unreadable file, or one whose top level is not an object, yields an empty
    // object instead of an error.
    m_values = (stored && stored->is_object()) ? *stored : Json::object();
}

std::optional<Json> UserDefaults::object(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    auto found = m_values->find(key);
    if (found == m_values->end())
        return std::nullopt;
    return *found;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const
{
    auto value = object(key);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

bool UserDefaults::boolean(const std::string& key) const
{
    auto value = object(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // Any non-zero number counts as true, e.g. 0.5; strings and other types read as false.
    if (value->is_number())
        return value->get<double>() != 0;
    return false;
}

void UserDefaults::set(const std::string& key, Json value)
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    (*m_values)[key] = std::move(value);
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    m_values->erase(key);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    // Writes the full set even when nothing changed; the result is writeFile's success.
    return PropertyList::writeFile(m_path, *m_values);
}

} // namespace varnel::platform
