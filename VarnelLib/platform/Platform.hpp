#pragma once

#include <functional>
#include <memory>
#include <string>

namespace varnel::platform {

class Alerts;
class AppHome;
class Bundle;
class Device;
class SimulatedDevice;
class UserDefaults;
class Vibrator;

// Chooses and owns the services of one run: the bundle, the application's folders and
// preferences, and the device services. One is current at a time.
class Platform {
public:
    struct Options {
        std::string bundlePath;
        std::string homePath; // empty: the default home for the bundle's identifier
        bool simulate = false;
    };

    // Services the application shell provides (its GTK dialogs and bell), installed before it
    // makes its platform. Without them, and for vibration when simulating, the simulated ones
    // stand in.
    struct ShellServices {
        std::function<std::unique_ptr<Alerts>()> makeAlerts;
        std::function<std::unique_ptr<Vibrator>()> makeVibrator;
    };
    static void setShellServices(ShellServices services);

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
    Device& device() { return *m_device; }
    // The device's simulated side (its orientation and idiom), unless a test installed a device without one.
    SimulatedDevice* simulatedDevice();
    Alerts& alerts() { return *m_alerts; }
    Vibrator& vibrator() { return *m_vibrator; }
    void setDevice(std::unique_ptr<Device> device);
    void setAlerts(std::unique_ptr<Alerts> alerts);
    void setVibrator(std::unique_ptr<Vibrator> vibrator);

private:
    void installDeviceServices();

    std::unique_ptr<Bundle> m_bundle;
    std::unique_ptr<AppHome> m_home;
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<Alerts> m_alerts;
    std::unique_ptr<Vibrator> m_vibrator;
    bool m_simulated;
    Platform* m_previous;
};

} // namespace varnel::platform
