#pragma once

#include "platform/Vibrator.hpp"

#include <cstddef>

namespace varnel::platform {

// Counts vibrations instead of making any.
class SimulatedVibrator : public Vibrator {
public:
    void vibrate() override { ++m_count; }
    size_t vibrationCount() const { return m_count; }

private:
    size_t m_count = 0;
};

} // namespace varnel::platform
