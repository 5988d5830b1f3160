/*
 * Shows alert and confirm dialogs through the platform's Alerts and sends the pressed button back
 * to the page; vibrate goes straight to the platform vibrator. alert and confirm share
 * showDialogFor, which fills a missing title or button list with a localized default. It then
 * calls showDialogWithMessage, which splits the button list and registers a handler that calls
 * alertView on a press. The handler holds only a weak reference to m_lifetime, so a press that
 * comes after the plugin is gone does nothing.
 */
#include "plugins/device/VNLNotification.hpp"

#include "bridge/VNLCommandDelegate.hpp"
#include "bridge/VNLInvokedUrlCommand.hpp"
#include "bridge/VNLPluginResult.hpp"
#include "platform/Platform.hpp"
#include "platform/StringTable.hpp"
#include "platform/Vibrator.hpp"
#include "plugins/device/VNLAlertView.hpp"

#include <limits>

namespace varnel {

VNLNotification::VNLNotification()
{
    registerAction("alert", &VNLNotification::alert);
    registerAction("confirm", &VNLNotification::confirm);
    registerAction("vibrate", &VNLNotification::vibrate);
}

void VNLNotification::alert(const VNLInvokedUrlCommand& command)
{
    showDialogFor(command, "Alert", "OK");
}

void VNLNotification::confirm(const VNLInvokedUrlCommand& command)
{
    // The default list "OK,Cancel" is localized as one string and only split into buttons
    // afterwards.
    showDialogFor(command, "Confirm", "OK,Cancel");
}

// No result is sent, so the page's callback for vibrate never runs.
void VNLNotification::vibrate(const VNLInvokedUrlCommand&)
{
    platform::Platform::current().vibrator().vibrate();
}

void VNLNotification::showDialogFor(const VNLInvokedUrlCommand& command, const char* defaultTitle,
                                    const char* defaultButtons)
{
    // Read every argument before looking anything up, so that a wrong kind shows no dialog.
    const auto message = command.optionalString(0);
    const auto title = command.optionalString(1);
    const auto buttons = command.optionalString(2);
    const auto strings = platform::StringTable::load(platform::Platform::current().bundle());
    showDialogWithMessage(message, title ? *title : strings.localizedString(defaultTitle),
                          buttons ? *buttons : strings.localizedString(defaultButtons), command.callbackId());
}

void VNLNotification::showDialogWithMessage(const std::optional<std::string>& message, const std::string& title,
                                            const std::string& buttons, const std::optional<std::string>& callbackId)
{
    VNLAlertView view { { title, message, buttonLabels(buttons) }, callbackId };
    // The handler keeps its own copy of the view and a weak reference; once the plugin and its
    // m_lifetime are destroyed the lock fails and this is never touched.
    std::weak_ptr<int> alive = m_lifetime;
    platform::Platform::current().alerts().show(view.request, [this, alive, view](size_t buttonIndex) {
        if (alive.lock())
            alertView(view, buttonIndex);
    });
}

void VNLNotification::alertView(const VNLAlertView& alertView, size_t buttonIndex)
{
    // The index must stay below the int32 maximum so that adding one still fits: index 0 answers
    // 1, the second button answers 2.
    if (!commandDelegate() || buttonIndex >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return;
    auto result = VNLPluginResult::resultWithStatusMessageAsInt(VNLStatusOK, static_cast<int32_t>(buttonIndex + 1));
    commandDelegate()->sendPluginResult(result, alertView.callbackId);
}

std::vector<std::string> VNLNotification::buttonLabels(const std::string& buttons)
{
    std::vector<std::string> labels;
    size_t start = 0;
    while (true) {
        const auto comma = buttons.find(',', start);
        // With no comma left, comma - start is larger than what remains, so substr takes the rest:
        // "OK,Cancel" gives ["OK","Cancel"], "" gives [""] and "a," gives ["a",""].
        labels.push_back(buttons.substr(start, comma - start));
        if (comma == std::string::npos)
            return labels;
        start = comma + 1;
    }
}

} // namespace varnel
