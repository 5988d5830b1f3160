#pragma once

namespace varnel::platform {

class InterfaceRotationDelegate;
class SplashOverlay;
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
    // The surface above the web view for the splash screen, or nothing when the window has none.
    virtual SplashOverlay* splashOverlay() { return nullptr; }
    // Asked before the window turns its content to a new device orientation; not owned.
    virtual void setRotationDelegate(InterfaceRotationDelegate* /*delegate*/) { }
};

} // namespace varnel::platform
