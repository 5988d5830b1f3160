/*
 * Keeps shown alerts open under increasing identifiers until a test presses one of their buttons,
 * which closes the alert and runs its handler with the button's index.
 */
#include "platform/sim/SimulatedAlerts.hpp"

namespace varnel::platform {

void SimulatedAlerts::show(const AlertRequest& request, ButtonHandler onButton)
{
    m_open.emplace(m_nextIdentifier++, Shown { request, std::move(onButton) });
}

std::vector<SimulatedAlerts::OpenAlert> SimulatedAlerts::openAlerts() const
{
    std::vector<OpenAlert> open;
    for (const auto& [identifier, shown] : m_open)
        open.push_back({ identifier, shown.request });
    return open;
}

bool SimulatedAlerts::press(int identifier, size_t buttonIndex)
{
    auto found = m_open.find(identifier);
    // An unknown identifier or an out-of-range button returns false and leaves the alert open.
    if (found == m_open.end() || buttonIndex >= found->second.request.buttons.size())
        return false;
    // Closed before its handler runs, so that a handler may open a new dialog safely.
    ButtonHandler onButton = std::move(found->second.onButton);
    m_open.erase(found);
    if (onButton)
        onButton(buttonIndex);
    return true;
}

} // namespace varnel::platform
