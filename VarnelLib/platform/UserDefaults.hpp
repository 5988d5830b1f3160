#pragma once

#include "platform/Json.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace varnel::platform {

// The application's preferences: one property list, read on first use, written on synchronize.
class UserDefaults {
public:
    explicit UserDefaults(std::string path);

    std::optional<Json> object(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    bool boolean(const std::string& key) const;
    void set(const std::string& key, Json value);
    void remove(const std::string& key);
    bool synchronize();
    const std::string& path() const { return m_path; }

private:
    void loadIfNeeded() const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable std::optional<Json> m_values;
};

} // namespace varnel::platform
