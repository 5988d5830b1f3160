/*
 * Hosts the application's GTK window and turns window and process events into application
 * notifications: focus, minimising, closing, SIGINT/SIGTERM and GIO memory warnings each post one.
 * Orientation changes are observed and settled on a later run-loop turn through
 * rotateToDeviceOrientation, which asks the rotation delegate and resizes the window through
 * setStatusBarOrientation. run drives the default GLib main context until terminate sets
 * m_terminated.
 */
#include "platform/linux/GtkAppWindow.hpp"

#include "platform/ApplicationNotifications.hpp"
#include "platform/Device.hpp"
#include "platform/InterfaceRotationDelegate.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Platform.hpp"
#include "platform/RunLoop.hpp"
#include "platform/linux/GtkSplashOverlay.hpp"
#include "platform/linux/WebKitWebView.hpp"
#include "platform/sim/SimulatedDevice.hpp"

#include <algorithm>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

namespace varnel::platform {

namespace {

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(name);
}

bool isPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

} // namespace

// The portrait size takes the shorter side as width whichever order is given, e.g. 800 by 600
// gives 600 wide and 800 high.
GtkAppWindow::GtkAppWindow(const std::string& title, int width, int height)
    : m_portraitWidth(std::min(width, height))
    , m_portraitHeight(std::max(width, height))
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Holding its own reference lets the destructor destroy the window and still release it last.
    g_object_ref_sink(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    m_splash = std::make_unique<GtkSplashOverlay>(m_window, [this] { return statusBarOrientation(); });
    gtk_container_add(GTK_CONTAINER(m_window), m_splash->widget());
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&GtkAppWindow::onKeyPress), this);
    // Rotation is settled on a later turn of the run loop, after every observer has seen the change.
    m_orientationObserver = NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChangeNotification, [this, alive = std::weak_ptr<bool>(m_alive)](const Notification&) {
            // The weak pointer lets a queued rotation see that the window was destroyed meanwhile
            // and do nothing.
            RunLoop::postToMain([this, alive] {
                if (alive.lock())
                    rotateToDeviceOrientation();
            });
        });
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(&GtkAppWindow::onFocusIn), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(&GtkAppWindow::onFocusOut), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(&GtkAppWindow::onWindowState), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkAppWindow::onDelete), this);

    m_memoryMonitor = g_memory_monitor_dup_default();
    if (m_memoryMonitor)
        g_signal_connect(m_memoryMonitor, "low-memory-warning", G_CALLBACK(&GtkAppWindow::onLowMemory), this);

    auto onSignal = [](gpointer self) -> gboolean {
        static_cast<GtkAppWindow*>(self)->terminate();
        // Keeping the source lets repeated signals reach terminate, which ignores all but the
        // first; the destructor removes the sources.
        return G_SOURCE_CONTINUE;
    };
    m_signalSources[0] = g_unix_signal_add(SIGINT, onSignal, this);
    m_signalSources[1] = g_unix_signal_add(SIGTERM, onSignal, this);
}

GtkAppWindow::~GtkAppWindow()
{
    // Cleared first so rotations already queued on the run loop become no-ops.
    m_alive.reset();
    NotificationCenter::defaultCenter().removeObserver(m_orientationObserver);
    for (unsigned source : m_signalSources)
        if (source)
            g_source_remove(source);
    if (m_memoryMonitor) {
        g_signal_handlers_disconnect_by_data(m_memoryMonitor, this);
        g_object_unref(m_memoryMonitor);
    }
    // Disconnecting before destroy keeps the focus and state handlers from posting while the
    // window is torn down.
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
    m_splash.reset();
    g_object_unref(m_window);
}

// Once shown, the window reports the device's orientation, as a device does when it starts
// generating orientation notifications.
void GtkAppWindow::showWithContent(WebView& webView)
{
    // Only a WebKit view has a widget to show; any other view leaves the splash overlay without
    // content.
    if (auto* pageView = dynamic_cast<WebKitWebView*>(&webView))
        m_splash->setContent(pageView->widget());
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
    // This window's own observer receives it too, queueing the first rotation check.
    post(kDeviceOrientationDidChangeNotification);
}

int GtkAppWindow::deviceOrientation() const
{
    // Without a current platform the answer is 0, which rotateToDeviceOrientation ignores.
    return Platform::hasCurrent() ? static_cast<int>(Platform::current().device().orientation()) : 0;
}

int GtkAppWindow::statusBarOrientation() const
{
    // An orientation set explicitly wins; otherwise it follows the window's shape, e.g. 800 by 600
    // gives 4 and 600 by 800 gives 1.
    if (m_statusBarOrientation)
        return m_statusBarOrientation;
    auto [width, height] = size();
    return width > height ? 4 : 1;
}

void GtkAppWindow::setStatusBarOrientation(int orientation)
{
    m_statusBarOrientation = orientation;
    const int width = isPortrait(orientation) ? m_portraitWidth : m_portraitHeight;
    const int height = isPortrait(orientation) ? m_portraitHeight : m_portraitWidth;
    // Setting both the default size and the current size keeps the window at this size now and
    // when shown again; the splash views are then placed for the new turn.
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    m_splash->relayout();
}

SplashOverlay* GtkAppWindow::splashOverlay()
{
    return m_splash.get();
}

std::pair<int, int> GtkAppWindow::size() const
{
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return { width, height };
}

void GtkAppWindow::rotateToDeviceOrientation()
{
    const int device = deviceOrientation();
    const int current = statusBarOrientation();
    // Values outside 1 to 4 and no change are ignored, and without a delegate the window never
    // rotates.
    if (device < 1 || device > 4 || device == current)
        return;
    if (!m_rotationDelegate || !m_rotationDelegate->shouldAutorotateToInterfaceOrientation(device))
        return;
    setStatusBarOrientation(device);
    m_rotationDelegate->didRotateFromInterfaceOrientation(current);
}

// Turning the device clockwise goes portrait, landscape right, upside down, landscape left.
void GtkAppWindow::turnDevice(bool clockwise)
{
    SimulatedDevice* device = Platform::hasCurrent() ? Platform::current().simulatedDevice() : nullptr;
    if (!device)
        return;
    static const DeviceOrientation order[] = { DeviceOrientation::Portrait, DeviceOrientation::LandscapeRight,
                                               DeviceOrientation::PortraitUpsideDown, DeviceOrientation::LandscapeLeft };
    int at = 0;
    // If the device's orientation is none of the four, at stays 0 and the turn starts from
    // Portrait.
    for (int i = 0; i < 4; ++i)
        if (order[i] == device->orientation())
            at = i;
    // Adding 3 modulo 4 steps one place back, e.g. from Portrait counterclockwise to
    // LandscapeLeft.
    device->rotateTo(order[(at + (clockwise ? 1 : 3)) % 4]);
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
    // Only changes to the minimised bit matter, and a repeat of the state already recorded posts
    // nothing.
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
    // Returning TRUE stops GTK from destroying the window; it lives until the destructor, and run
    // returns.
    return TRUE;
}

int GtkAppWindow::onKeyPress(GtkWidget*, void* event, void* self)
{
    const auto* key = static_cast<GdkEventKey*>(event);
    const auto modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
    // Both Ctrl and Shift must be held; additional modifiers do not prevent a match.
    if ((key->state & modifiers) != modifiers)
        return FALSE;
    auto* window = static_cast<GtkAppWindow*>(self);
    // With Shift held GDK reports an upper-case T, so the key is lowered before matching.
    switch (gdk_keyval_to_lower(key->keyval)) {
    case GDK_KEY_Left:
        window->turnDevice(false);
        return TRUE;
    case GDK_KEY_Right:
        window->turnDevice(true);
        return TRUE;
    case GDK_KEY_t:
        if (SimulatedDevice* device = Platform::hasCurrent() ? Platform::current().simulatedDevice() : nullptr)
            device->setIdiom(device->idiom() == DeviceIdiom::Pad ? DeviceIdiom::Phone : DeviceIdiom::Pad);
        return TRUE;
    default:
        return FALSE;
    }
}

void GtkAppWindow::onLowMemory(GMemoryMonitor*, int, void*)
{
    post(kDidReceiveMemoryWarningNotification);
}

} // namespace varnel::platform
