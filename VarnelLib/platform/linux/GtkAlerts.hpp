#pragma once

#include "platform/Alerts.hpp"

#include <memory>
#include <vector>

typedef struct _GtkDialog GtkDialog;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace varnel::platform {

// Message dialogs as GTK windows over the application's window (or free standing without one).
// Texts are set as plain text; the window manager's close button and Escape do not close a
// dialog, so each one ends with exactly one pressed button.
class GtkAlerts : public Alerts {
public:
    explicit GtkAlerts(GtkWindow* parent = nullptr);
    ~GtkAlerts() override;
    GtkAlerts(const GtkAlerts&) = delete;
    GtkAlerts& operator=(const GtkAlerts&) = delete;

    void setParent(GtkWindow* parent) { m_parent = parent; }
    void show(const AlertRequest& request, ButtonHandler onButton) override;

    size_t openCount() const { return m_open.size(); }
    // Presses a button of the open dialog at position (oldest first) as a user would; false when
    // there is no such dialog or button.
    bool press(size_t position, size_t buttonIndex);

private:
    struct OpenDialog;

    static void onResponse(GtkDialog* widget, int response, void* data);
    static void onDestroy(GtkWidget* widget, void* data);
    void answer(OpenDialog* dialog, size_t buttonIndex);
    void forget(OpenDialog* dialog);

    GtkWindow* m_parent;
    std::vector<std::unique_ptr<OpenDialog>> m_open;
};

} // namespace varnel::platform
