#pragma once

#include "platform/AppWindow.hpp"

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GMemoryMonitor GMemoryMonitor;

namespace varnel::platform {

// The application window on GTK. Focus lost and gained are resign and active, minimised and
// restored are background and foreground, closing (or SIGINT/SIGTERM) is termination, which
// also ends the main loop. GIO's low-memory monitor stands in for memory warnings.
class GtkAppWindow : public AppWindow {
public:
    GtkAppWindow(const std::string& title, int width, int height);
    ~GtkAppWindow() override;
    GtkAppWindow(const GtkAppWindow&) = delete;
    GtkAppWindow& operator=(const GtkAppWindow&) = delete;

    void showWithContent(WebView& webView) override;
    int deviceOrientation() const override { return 0; }
    int statusBarOrientation() const override;
    void setStatusBarOrientation(int orientation) override { m_statusBarOrientation = orientation; }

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

    GtkWidget* m_window = nullptr;
    GMemoryMonitor* m_memoryMonitor = nullptr;
    unsigned m_signalSources[2] = { 0, 0 };
    int m_statusBarOrientation = 0;
    bool m_minimised = false;
    bool m_terminated = false;
    bool m_running = false;
};

} // namespace varnel::platform
