/*
 * Sends log lines either to stderr or to the one installed capture, which tests read back.
 * g_sinkMutex guards which capture is installed, and each capture's own mutex guards its lines.
 */
#include "platform/VNLLog.hpp"

#include <cstdio>
#include <mutex>

namespace varnel {

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    bool echo = false;
};

namespace {
std::mutex g_sinkMutex;
LogCapture::State* g_capture = nullptr;
} // namespace

void VNLLogLine(std::string_view line)
{
    // Holding the sink lock while appending means the destructor, which takes the same lock to
    // uninstall, cannot free the state mid-append.
    std::lock_guard lock(g_sinkMutex);
    if (g_capture) {
        std::lock_guard stateLock(g_capture->mutex);
        g_capture->lines.emplace_back(line);
        if (!g_capture->echo)
            return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

LogCapture::LogCapture(bool echo)
    : m_state(new State)
{
    m_state->echo = echo;
    std::lock_guard lock(g_sinkMutex);
    // A new capture replaces any installed one; destroying it later leaves none installed rather
    // than restoring the earlier one.
    g_capture = m_state;
}

LogCapture::~LogCapture()
{
    {
        std::lock_guard lock(g_sinkMutex);
        // Uninstalls only itself, so destroying a capture that was replaced leaves the newer one
        // in place.
        if (g_capture == m_state)
            g_capture = nullptr;
    }
    delete m_state;
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

bool LogCapture::contains(std::string_view text) const
{
    return count(text) > 0;
}

size_t LogCapture::count(std::string_view text) const
{
    std::lock_guard lock(m_state->mutex);
    size_t n = 0;
    // A line counts once however often the text occurs in it, and empty text matches every line.
    for (const auto& line : m_state->lines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_state->mutex);
    m_state->lines.clear();
}

} // namespace varnel
