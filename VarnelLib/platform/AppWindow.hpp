#pragma once

namespace varnel::platform {

class WebView;

// The application's one window. It posts the application events (active, resign, background,
// foreground, terminate) as notifications on the main thread.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    // Makes the web view fill the window and shows the window as the key window.
    virtual void showWithContent(WebView& webView) = 0;
    // The device's orientation (0 unknown, 1 to 4 as interface orientations) and the status bar's.
    virtual int deviceOrientation() const = 0;
    virtual int statusBarOrientation() const = 0;
    virtual void setStatusBarOrientation(int orientation) = 0;
};

} // namespace varnel::platform
