#pragma once

#include "platform/AppWindow.hpp"
#include "platform/NotificationCenter.hpp"

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GMemoryMonitor GMemoryMonitor;

namespace varnel::platform {

class GtkSplashOverlay;

// The application window on GTK. Focus lost and gained are resign and active, minimised and
// restored are background and foreground, closing (or SIGINT/SIGTERM) is termination, which
// also ends the main loop. GIO's low-memory monitor stands in for memory warnings. The window
// turns its content when the (simulated) device turns and the rotation delegate agrees:
// portrait and landscape swap its width and height. Ctrl+Shift+Left and Ctrl+Shift+Right turn
// the simulated device, Ctrl+Shift+T switches it between tablet and phone.
class GtkAppWindow : public AppWindow {
public:
    GtkAppWindow(const std::string& title, int width, int height);
    ~GtkAppWindow() override;
    GtkAppWindow(const GtkAppWindow&) = delete;
    GtkAppWindow& operator=(const GtkAppWindow&) = delete;

    void showWithContent(WebView& webView) override;
    int deviceOrientation() const override;
    int statusBarOrientation() const override;
    void setStatusBarOrientation(int orientation) override;
    SplashOverlay* splashOverlay() override;
    void setRotationDelegate(InterfaceRotationDelegate* delegate) override { m_rotationDelegate = delegate; }

    GtkSplashOverlay& gtkSplashOverlay() { return *m_splash; }
    // The window's size as GTK last reported it.
    std::pair<int, int> size() const;

    // Runs the main loop until the window is closed or terminate() is called.
    void run();
    void terminate();
    bool terminated() const { return m_terminated; }

private:
    static int onFocusIn(GtkWidget*, void*, void* self);
    static int onFocusOut(GtkWidget*, void*, void* self);
    static int onWindowState(GtkWidget*, void* event, void* self);
    static int onDelete(GtkWidget*, void*, void* self);
    static void onLowMemory(GMemoryMonitor*, int level, void* self);
    static int onKeyPress(GtkWidget*, void* event, void* self);
    void rotateToDeviceOrientation();
    void turnDevice(bool clockwise);

    GtkWidget* m_window = nullptr;
    std::unique_ptr<GtkSplashOverlay> m_splash;
    InterfaceRotationDelegate* m_rotationDelegate = nullptr;
    NotificationCenter::Token m_orientationObserver {};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_portraitWidth = 0;
    int m_portraitHeight = 0;
    GMemoryMonitor* m_memoryMonitor = nullptr;
    unsigned m_signalSources[2] = { 0, 0 };
    int m_statusBarOrientation = 0;
    bool m_minimised = false;
    bool m_terminated = false;
    bool m_running = false;
};

} // namespace varnel::platform
