/*
 * Builds the services of one run and keeps platforms as a stack: each constructor saves the
 * current platform and installs itself, and the destructor restores the saved one. Shell services
 * live in a global that must be set before construction, because it is read while the device
 * services are installed.
 */
#include "platform/Platform.hpp"

#include "platform/AppHome.hpp"
#include "platform/Bundle.hpp"
#include "platform/SystemDevice.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/sim/SimulatedAlerts.hpp"
#include "platform/sim/SimulatedDevice.hpp"
#include "platform/sim/SimulatedVibrator.hpp"

#include <cassert>
#include <filesystem>

namespace varnel::platform {

namespace {
Platform* g_current = nullptr;
Platform::ShellServices g_shellServices;
}

Platform::Platform(const Options& options)
    : m_bundle(std::make_unique<Bundle>(options.bundlePath))
    , m_simulated(options.simulate)
    , m_previous(g_current)
{
    // The bundle comes first because its identifier names both the default home and the
    // preferences file, e.g. identifier "app" gives app.plist inside the home's preferences
    // folder.
    const std::string identifier = m_bundle->bundleIdentifier();
    m_home = std::make_unique<AppHome>(options.homePath.empty() ? AppHome::defaultRoot(identifier)
                                                                : options.homePath);
    const auto preferencesFile = std::filesystem::path(m_home->preferences()) / (identifier + ".plist");
    m_userDefaults = std::make_unique<UserDefaults>(preferencesFile.string());
    // Device services are installed before the platform becomes current.
    installDeviceServices();
    g_current = this;
}

void Platform::setShellServices(ShellServices services)
{
    g_shellServices = std::move(services);
}

void Platform::installDeviceServices()
{
    if (m_simulated)
        m_device = std::make_unique<SimulatedDevice>();
    else
        m_device = std::make_unique<SystemDevice>();
    // Dialogs are no hardware: the shell's real ones serve a simulated run as well.
    if (g_shellServices.makeAlerts)
        m_alerts = g_shellServices.makeAlerts();
    // A shell maker that is absent or returns nothing falls back to the simulated alerts.
    if (!m_alerts)
        m_alerts = std::make_unique<SimulatedAlerts>();
    // A simulated run never asks the shell for a vibrator.
    if (g_shellServices.makeVibrator && !m_simulated)
        m_vibrator = g_shellServices.makeVibrator();
    if (!m_vibrator)
        m_vibrator = std::make_unique<SimulatedVibrator>();
}

void Platform::setDevice(std::unique_ptr<Device> device)
{
    // Null arguments are ignored, so the accessors keep an object to dereference.
    if (device)
        m_device = std::move(device);
}

SimulatedDevice* Platform::simulatedDevice()
{
    // Null when the installed device is not a SimulatedDevice, e.g. after setDevice with another
    // kind.
    return dynamic_cast<SimulatedDevice*>(m_device.get());
}

void Platform::setAlerts(std::unique_ptr<Alerts> alerts)
{
    if (alerts)
        m_alerts = std::move(alerts);
}

void Platform::setVibrator(std::unique_ptr<Vibrator> vibrator)
{
    if (vibrator)
        m_vibrator = std::move(vibrator);
}

Platform::~Platform()
{
    // Only the current platform restores its predecessor.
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
