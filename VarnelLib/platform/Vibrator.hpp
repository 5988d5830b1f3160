#pragma once

namespace varnel::platform {

// Draws the user's attention the way a phone vibrates. Main thread only.
class Vibrator {
public:
    virtual ~Vibrator() = default;
    virtual void vibrate() = 0;
};

} // namespace varnel::platform
