/*
 * Owns a GTK offscreen window that holds one content widget for end-to-end tests and destroys it
 * along with the object.
 */
#include "E2EWindow.hpp"

namespace varnel {

E2EWindow::E2EWindow()
    : m_window(gtk_offscreen_window_new())
{
    gtk_window_set_default_size(GTK_WINDOW(m_window), 400, 600);
}

E2EWindow::~E2EWindow()
{
    gtk_widget_destroy(m_window);
}

void E2EWindow::show(GtkWidget* content)
{
    gtk_container_add(GTK_CONTAINER(m_window), content);
    gtk_widget_show_all(m_window);
}

} // namespace varnel
