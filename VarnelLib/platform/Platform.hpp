#pragma once

#include <memory>
#include <string>

namespace varnel::platform {

class AppHome;
class Bundle;
class UserDefaults;

// Chooses and owns the services of one run: the bundle, the application's folders and
// preferences, and the device services. One is current at a time.
class Platform {
public:
    struct Options {
        std::string bundlePath;
        std::string homePath; // empty: the default home for the bundle's identifier
        bool simulate = false;
    };

    explicit Platform(const Options& options);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // The current platform; installed by the constructor, removed by the destructor.
    static Platform& current();
    static bool hasCurrent();

    Bundle& bundle() { return *m_bundle; }
    AppHome& home() { return *m_home; }
    UserDefaults& userDefaults() { return *m_userDefaults; }
    bool isSimulated() const { return m_simulated; }

private:
    std::unique_ptr<Bundle> m_bundle;
    std::unique_ptr<AppHome> m_home;
    std::unique_ptr<UserDefaults> m_userDefaults;
    bool m_simulated;
    Platform* m_previous;
};

} // namespace varnel::platform
