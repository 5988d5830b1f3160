#pragma once

#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Writes one plain line to stderr, or to the installed sink.
void VNLLogLine(std::string_view line);

template <typename... Args>
void VNLLog(fmt::format_string<Args...> format, Args&&... args)
{
    VNLLogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Collects log lines while alive (tests); lines still go to stderr when echo is on.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view text) const;
    size_t count(std::string_view text) const;
    void clear();

    struct State;

private:
    State* m_state;
};

} // namespace varnel
