#pragma once

#include "platform/SplashOverlay.hpp"

#include <functional>
#include <map>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPixbuf GdkPixbuf;

namespace varnel::platform {

// The splash surface on GTK: an overlay whose main child is the window's content (the web
// view); images and spinners are laid over it at fixed positions. The screen is the window
// held in portrait: its bounds are portrait-shaped, and centres and rotations are given in that
// frame. When the window turns its content to landscape the views are laid again, so that they
// stay where they are on the screen, as on a device whose screen does not turn.
class GtkSplashOverlay : public SplashOverlay {
public:
    GtkSplashOverlay(GtkWidget* window, std::function<int()> statusBarOrientation);
    ~GtkSplashOverlay() override;
    GtkSplashOverlay(const GtkSplashOverlay&) = delete;
    GtkSplashOverlay& operator=(const GtkSplashOverlay&) = delete;

    GtkWidget* widget() const { return m_overlay; }
    void setContent(GtkWidget* content);

    Size screenSize() const override;
    // A desktop window has no status bar.
    double statusBarThickness() const override { return 0; }
    int statusBarOrientation() const override { return m_statusBarOrientation(); }
    void addImageView(int tag, const std::optional<std::string>& imagePath, Point centre, double rotation) override;
    void addSpinner(int tag, SpinnerStyle style, Point centre, bool added) override;
    void setViewHidden(int tag, bool hidden) override;
    void layoutSubviews() override;
    // Lays the views again for the window's current interface orientation.
    void relayout();

    // Whether the view of the tag lies over the content and it and the window are visible.
    bool isViewShowing(int tag) const;
    GtkWidget* viewWithTag(int tag) const;

private:
    struct View {
        GtkWidget* widget = nullptr;
        GdkPixbuf* image = nullptr; // image views only
        Point centre;
        double rotation = 0;
        int size = 0; // spinners only
    };
    void add(int tag, View view, bool added);
    void lay(View& view);

    GtkWidget* m_window;
    GtkWidget* m_overlay;
    std::function<int()> m_statusBarOrientation;
    std::map<int, View> m_views;
};

} // namespace varnel::platform
