/*
 * Stands in for the real device. Each getter returns a field that starts at a fixed default and
 * changes only through its matching setter. The setters change values without telling anyone.
 * rotateTo also posts the orientation-change notification on the default notification center, as a
 * turn reported by a sensor would, so the application reacts to it.
 */
#pragma once

#include "platform/ApplicationNotifications.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"

namespace varnel::platform {

// A device whose every property is set by the simulator or a test.
class SimulatedDevice : public Device {
public:
    std::string model() const override { return m_model; }
    std::string name() const override { return m_name; }
    std::string systemVersion() const override { return m_systemVersion; }
    DeviceIdiom idiom() const override { return m_idiom; }
    DeviceOrientation orientation() const override { return m_orientation; }
    bool isMultitaskingSupported() const override { return m_multitasking; }

    void setModel(std::string model) { m_model = std::move(model); }
    void setName(std::string name) { m_name = std::move(name); }
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }
    void setIdiom(DeviceIdiom idiom) { m_idiom = idiom; }
    void setOrientation(DeviceOrientation orientation) { m_orientation = orientation; }
    void setMultitaskingSupported(bool supported) { m_multitasking = supported; }
    // Turns the device and tells the application, as a real device's sensor would.
    void rotateTo(DeviceOrientation orientation)
    {
        // The orientation is stored before posting, so an observer that reads it while handling
        // the notification already gets the new value.
        m_orientation = orientation;
        NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
    }

private:
    std::string m_model = "Simulated Device";
    std::string m_name = "Simulator";
    std::string m_systemVersion = "12";
    DeviceIdiom m_idiom = DeviceIdiom::Phone;
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
    bool m_multitasking = true;
};

} // namespace varnel::platform
