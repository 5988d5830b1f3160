/*
 * Shows alerts as GTK message dialogs and keeps a record of each open one, with its handler, in
 * m_open. A button press reaches onResponse, which hands off to answer to forget the record,
 * destroy the widget and only then report the index. onDestroy only forgets a dialog that was
 * destroyed along with its parent.
 */
#include "platform/linux/GtkAlerts.hpp"

#include <algorithm>
#include <gtk/gtk.h>

namespace varnel::platform {

struct GtkAlerts::OpenDialog {
    GtkAlerts* owner;
    GtkWidget* widget;
    size_t buttonCount;
    ButtonHandler onButton;
};

GtkAlerts::GtkAlerts(GtkWindow* parent)
    : m_parent(parent)
{
}

GtkAlerts::~GtkAlerts()
{
    // Dialogs still open close without an answer: nobody is left to hear it.
    auto open = std::move(m_open);
    // Handlers are disconnected before each destroy so onDestroy never touches m_open, and the
    // moved-out records are freed only after their widgets are gone.
    for (auto& dialog : open) {
        g_signal_handlers_disconnect_by_data(dialog->widget, dialog.get());
        gtk_widget_destroy(dialog->widget);
    }
}

void GtkAlerts::show(const AlertRequest& request, ButtonHandler onButton)
{
    const bool titled = !request.title.empty();
    // With a title, the title is the primary text and the message the secondary; without one, the
    // message becomes the primary text.
    const std::string primary = titled ? request.title : request.message.value_or(std::string());
    GtkWidget* widget = gtk_message_dialog_new(m_parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_NONE, "%s", primary.c_str());
    if (titled && request.message)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", request.message->c_str());
    gtk_window_set_title(GTK_WINDOW(widget), request.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(widget), m_parent != nullptr);
    gtk_window_set_deletable(GTK_WINDOW(widget), FALSE);
    for (size_t index = 0; index < request.buttons.size(); ++index) {
        // Each button's response id is its index, which press and onResponse check against
        // buttonCount; underscores in labels show as written.
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(widget), request.buttons[index].c_str(),
                                                  static_cast<gint>(index));
        gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    }

    auto dialog = std::make_unique<OpenDialog>(OpenDialog { this, widget, request.buttons.size(), std::move(onButton) });
    // Returning TRUE from delete-event keeps the window manager's close from closing the dialog.
    g_signal_connect(widget, "delete-event", G_CALLBACK(gtk_true), nullptr);
    g_signal_connect(widget, "response", G_CALLBACK(onResponse), dialog.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(onDestroy), dialog.get());
    m_open.push_back(std::move(dialog));
    gtk_widget_show_all(widget);
}

bool GtkAlerts::press(size_t position, size_t buttonIndex)
{
    if (position >= m_open.size() || buttonIndex >= m_open[position]->buttonCount)
        return false;
    // Emits the response just as a click would, so onResponse and answer run before this returns.
    gtk_dialog_response(GTK_DIALOG(m_open[position]->widget), static_cast<gint>(buttonIndex));
    return true;
}

void GtkAlerts::answer(OpenDialog* dialog, size_t buttonIndex)
{
    // The handler and widget are taken out first because forget frees the record.
    ButtonHandler onButton = std::move(dialog->onButton);
    GtkWidget* widget = dialog->widget;
    forget(dialog);
    // Disconnecting before destroy keeps onDestroy from running forget a second time; the handler
    // runs last, so it may open a new alert.
    g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, dialog);
    gtk_widget_destroy(widget);
    if (onButton)
        onButton(buttonIndex);
}

void GtkAlerts::forget(OpenDialog* dialog)
{
    std::erase_if(m_open, [dialog](const auto& open) { return open.get() == dialog; });
}

void GtkAlerts::onResponse(GtkDialog*, int response, void* data)
{
    auto* dialog = static_cast<OpenDialog*>(data);
    // Negative responses come from closing the window, which a dialog does not allow.
    if (response < 0 || static_cast<size_t>(response) >= dialog->buttonCount)
        return;
    dialog->owner->answer(dialog, static_cast<size_t>(response));
}

void GtkAlerts::onDestroy(GtkWidget*, void* data)
{
    // The parent window went away and took the dialog with it, unanswered.
    auto* dialog = static_cast<OpenDialog*>(data);
    dialog->owner->forget(dialog);
}

} // namespace varnel::platform
