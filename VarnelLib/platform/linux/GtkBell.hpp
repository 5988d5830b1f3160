#pragma once

#include "platform/Vibrator.hpp"

namespace varnel::platform {

// A desktop cannot vibrate; it rings the display's bell instead.
class GtkBell : public Vibrator {
public:
    void vibrate() override;
};

} // namespace varnel::platform
