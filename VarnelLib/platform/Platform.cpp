#include "platform/Platform.hpp"

#include "platform/AppHome.hpp"
#include "platform/Bundle.hpp"
#include "platform/UserDefaults.hpp"

#include <cassert>
#include <filesystem>

namespace varnel::platform {

namespace {
Platform* g_current = nullptr;
}

Platform::Platform(const Options& options)
    : m_bundle(std::make_unique<Bundle>(options.bundlePath))
    , m_simulated(options.simulate)
    , m_previous(g_current)
{
    const std::string identifier = m_bundle->bundleIdentifier();
    m_home = std::make_unique<AppHome>(options.homePath.empty() ? AppHome::defaultRoot(identifier)
                                                                : options.homePath);
    const auto preferencesFile = std::filesystem::path(m_home->preferences()) / (identifier + ".plist");
    m_userDefaults = std::make_unique<UserDefaults>(preferencesFile.string());
    g_current = this;
}

Platform::~Platform()
{
    if (g_current == this)
        g_current = m_previous;
}

Platform& Platform::current()
{
    assert(g_current && "no platform installed");
    return *g_current;
}

bool Platform::hasCurrent()
{
    return g_current != nullptr;
}

} // namespace varnel::platform
