#pragma once

#include "platform/Alerts.hpp"

#include <map>

namespace varnel::platform {

// Dialogs that nobody sees: they stay open until the simulator or a test presses a button.
class SimulatedAlerts : public Alerts {
public:
    struct OpenAlert {
        int identifier;
        AlertRequest request;
    };

    void show(const AlertRequest& request, ButtonHandler onButton) override;

    // The open dialogs, oldest first.
    std::vector<OpenAlert> openAlerts() const;
    // Presses a button of an open dialog, which then closes; false when there is no such
    // dialog or button.
    bool press(int identifier, size_t buttonIndex);

private:
    struct Shown {
        AlertRequest request;
        ButtonHandler onButton;
    };

    std::map<int, Shown> m_open;
    int m_nextIdentifier = 1;
};

} // namespace varnel::platform
