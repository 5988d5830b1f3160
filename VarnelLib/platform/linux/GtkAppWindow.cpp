#include "platform/linux/GtkAppWindow.hpp"

#include "platform/ApplicationNotifications.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/linux/WebKitWebView.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

namespace varnel::platform {

namespace {

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(name);
}

} // namespace

GtkAppWindow::GtkAppWindow(const std::string& title, int width, int height)
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(&GtkAppWindow::onFocusIn), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(&GtkAppWindow::onFocusOut), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(&GtkAppWindow::onWindowState), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkAppWindow::onDelete), this);

    m_memoryMonitor = g_memory_monitor_dup_default();
    if (m_memoryMonitor)
        g_signal_connect(m_memoryMonitor, "low-memory-warning", G_CALLBACK(&GtkAppWindow::onLowMemory), this);

    auto onSignal = [](gpointer self) -> gboolean {
        static_cast<GtkAppWindow*>(self)->terminate();
        return G_SOURCE_CONTINUE;
    };
    m_signalSources[0] = g_unix_signal_add(SIGINT, onSignal, this);
    m_signalSources[1] = g_unix_signal_add(SIGTERM, onSignal, this);
}

GtkAppWindow::~GtkAppWindow()
{
    for (unsigned source : m_signalSources)
        if (source)
            g_source_remove(source);
    if (m_memoryMonitor) {
        g_signal_handlers_disconnect_by_data(m_memoryMonitor, this);
        g_object_unref(m_memoryMonitor);
    }
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
    g_object_unref(m_window);
}

void GtkAppWindow::showWithContent(WebView& webView)
{
    if (auto* pageView = dynamic_cast<WebKitWebView*>(&webView)) {
        GtkWidget* content = pageView->widget();
        if (gtk_widget_get_parent(content) != m_window)
            gtk_container_add(GTK_CONTAINER(m_window), content);
    }
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

int GtkAppWindow::statusBarOrientation() const
{
    if (m_statusBarOrientation)
        return m_statusBarOrientation;
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return width > height ? 4 : 1;
}

void GtkAppWindow::run()
{
    m_running = true;
    while (!m_terminated)
        g_main_context_iteration(g_main_context_default(), TRUE);
    m_running = false;
}

void GtkAppWindow::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    post(kWillTerminateNotification);
    g_main_context_wakeup(g_main_context_default());
}

int GtkAppWindow::onFocusIn(GtkWidget*, void*, void*)
{
    post(kDidBecomeActiveNotification);
    return FALSE;
}

int GtkAppWindow::onFocusOut(GtkWidget*, void*, void*)
{
    post(kWillResignActiveNotification);
    return FALSE;
}

int GtkAppWindow::onWindowState(GtkWidget*, void* event, void* self)
{
    auto* window = static_cast<GtkAppWindow*>(self);
    const auto* state = static_cast<GdkEventWindowState*>(event);
    if (!(state->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return FALSE;
    const bool minimised = state->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    if (minimised == window->m_minimised)
        return FALSE;
    window->m_minimised = minimised;
    post(minimised ? kDidEnterBackgroundNotification : kWillEnterForegroundNotification);
    return FALSE;
}

int GtkAppWindow::onDelete(GtkWidget*, void*, void* self)
{
    static_cast<GtkAppWindow*>(self)->terminate();
    return TRUE;
}

void GtkAppWindow::onLowMemory(GMemoryMonitor*, int, void*)
{
    post(kDidReceiveMemoryWarningNotification);
}

} // namespace varnel::platform
