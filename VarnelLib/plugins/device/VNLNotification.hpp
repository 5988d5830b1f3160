#pragma once

#include "bridge/VNLPlugin.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

struct VNLAlertView;

// Native message dialogs for the page, and vibration.
class VNLNotification : public VNLPlugin {
public:
    VNLNotification();

    void alert(const VNLInvokedUrlCommand& command);
    void confirm(const VNLInvokedUrlCommand& command);
    void vibrate(const VNLInvokedUrlCommand& command);

    void showDialogWithMessage(const std::optional<std::string>& message, const std::string& title,
                               const std::string& buttons, const std::optional<std::string>& callbackId);
    // A button of a dialog was pressed; answers the dialog's own callback with the one-based index.
    void alertView(const VNLAlertView& alertView, size_t buttonIndex);

    // The labels of a comma-separated list, blanks and empty pieces kept.
    static std::vector<std::string> buttonLabels(const std::string& buttons);

private:
    void showDialogFor(const VNLInvokedUrlCommand& command, const char* defaultTitle, const char* defaultButtons);

    // Dialogs may outlive the plugin; their answers are then dropped.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace varnel
