/*
 * Keeps the splash screen's images and spinners as tagged children of a GtkOverlay laid over the
 * window's content. Each view's centre and rotation are given in the portrait screen's frame; lay
 * maps them into the window for the current status-bar orientation, and relayout repeats that for
 * every view after a turn. The map holds one reference to each widget and pixbuf, released on
 * replacement or destruction.
 */
#include "platform/linux/GtkSplashOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>

namespace varnel::platform {

namespace {

// How far the window's content is turned from the portrait screen, clockwise.
double contentRotation(int interfaceOrientation)
{
    // 1 and any unlisted value leave the content unturned.
    switch (interfaceOrientation) {
    case 2:
        return M_PI;
    case 3:
        return M_PI / 2;
    case 4:
        return -M_PI / 2;
    default:
        return 0;
    }
}

// Turns the image by the nearest quarter turns; positive radians turn clockwise.
GdkPixbuf* rotated(GdkPixbuf* image, double rotation)
{
    // Rounds to whole quarter turns and folds negatives into 0 to 3, e.g. -π/2 gives -1, then 3, a
    // counterclockwise turn.
    const int quarterTurns = ((static_cast<int>(std::lround(rotation / (M_PI / 2))) % 4) + 4) % 4;
    static const GdkPixbufRotation clockwise[] = { GDK_PIXBUF_ROTATE_NONE, GDK_PIXBUF_ROTATE_CLOCKWISE,
                                                   GDK_PIXBUF_ROTATE_UPSIDEDOWN, GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE };
    // Returns a new pixbuf that the caller must release, as lay does.
    return gdk_pixbuf_rotate_simple(image, clockwise[quarterTurns]);
}

void applyCss(GtkWidget* widget, const char* css)
{
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context keeps its own reference to the provider.
    g_object_unref(provider);
}

} // namespace

GtkSplashOverlay::GtkSplashOverlay(GtkWidget* window, std::function<int()> statusBarOrientation)
    : m_window(window)
    , m_overlay(gtk_overlay_new())
    , m_statusBarOrientation(std::move(statusBarOrientation))
{
    // Owning the overlay keeps it alive whether or not it sits in the window; the destructor
    // releases it.
    g_object_ref_sink(m_overlay);
}

GtkSplashOverlay::~GtkSplashOverlay()
{
    for (auto& [tag, view] : m_views) {
        g_object_unref(view.widget);
        if (view.image)
            g_object_unref(view.image);
    }
    g_object_unref(m_overlay);
}

void GtkSplashOverlay::setContent(GtkWidget* content)
{
    if (gtk_bin_get_child(GTK_BIN(m_overlay)) != content)
        gtk_container_add(GTK_CONTAINER(m_overlay), content);
}

Size GtkSplashOverlay::screenSize() const
{
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    // Taking the shorter side as width gives the portrait frame whatever the window's current
    // shape.
    return { static_cast<double>(std::min(width, height)), static_cast<double>(std::max(width, height)) };
}

void GtkSplashOverlay::add(int tag, View view, bool added)
{
    auto existing = m_views.find(tag);
    if (existing != m_views.end()) {
        // A reused tag replaces the earlier view, detaching it and releasing its references.
        if (gtk_widget_get_parent(existing->second.widget) == m_overlay)
            gtk_container_remove(GTK_CONTAINER(m_overlay), existing->second.widget);
        g_object_unref(existing->second.widget);
        if (existing->second.image)
            g_object_unref(existing->second.image);
        m_views.erase(existing);
    }
    g_object_ref_sink(view.widget);
    gtk_widget_set_halign(view.widget, GTK_ALIGN_START);
    gtk_widget_set_valign(view.widget, GTK_ALIGN_START);
    // Keeps the window's show_all from revealing views that are hidden or not attached.
    gtk_widget_set_no_show_all(view.widget, TRUE);
    gtk_widget_set_can_focus(view.widget, FALSE);
    View& kept = m_views[tag] = view;
    lay(kept);
    // A view not added is laid out and kept, but stays off the overlay, so setViewHidden cannot
    // show it.
    if (!added)
        return;
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), kept.widget);
    gtk_widget_show(kept.widget);
}

// Places the view in the window: its centre and rotation are in the portrait screen's frame,
// the window shows that frame turned by its content's rotation.
void GtkSplashOverlay::lay(View& view)
{
    const int orientation = m_statusBarOrientation();
    const double turn = contentRotation(orientation);
    const Size screen = screenSize();
    // The size the window takes in that orientation, also while a resize is on its way.
    const bool portrait = orientation != 3 && orientation != 4;
    const double windowWidth = portrait ? screen.width : screen.height;
    const double windowHeight = portrait ? screen.height : screen.width;
    const double dx = view.centre.x - screen.width / 2;
    const double dy = view.centre.y - screen.height / 2;
    // Turns the offset from the screen centre by -turn about the window centre; e.g. with a 600 by
    // 800 screen at orientation 3, centre (300, 100) maps to (100, 300) in the 800 by 600 window.
    const double x = windowWidth / 2 + dx * std::cos(-turn) - dy * std::sin(-turn);
    const double y = windowHeight / 2 + dx * std::sin(-turn) + dy * std::cos(-turn);

    int width = view.size;
    int height = view.size;
    if (view.image) {
        // The image is turned by its own rotation less the content's turn, and the turned pixbuf's
        // size sets the placement.
        GdkPixbuf* turned = rotated(view.image, view.rotation - turn);
        width = gdk_pixbuf_get_width(turned);
        height = gdk_pixbuf_get_height(turned);
        gtk_image_set_from_pixbuf(GTK_IMAGE(view.widget), turned);
        g_object_unref(turned);
    } else if (!view.size) {
        width = height = 0;
    }
    // Margins put the widget's top-left at its centre minus half its size, clamped at 0.
    gtk_widget_set_margin_start(view.widget, std::max(0, static_cast<int>(std::lround(x - width / 2.0))));
    gtk_widget_set_margin_top(view.widget, std::max(0, static_cast<int>(std::lround(y - height / 2.0))));
}

void GtkSplashOverlay::addImageView(int tag, const std::optional<std::string>& imagePath, Point centre, double rotation)
{
    View view;
    view.widget = gtk_image_new();
    // A path that fails to load yields no image, and the view is then placed by its size alone.
    view.image = imagePath ? gdk_pixbuf_new_from_file(imagePath->c_str(), nullptr) : nullptr;
    view.centre = centre;
    view.rotation = rotation;
    add(tag, view, true);
}

void GtkSplashOverlay::addSpinner(int tag, SpinnerStyle style, Point centre, bool added)
{
    View view;
    view.widget = gtk_spinner_new();
    // Large white spinners are 37 pixels square and the others 20; only Gray is drawn grey.
    view.size = style == SpinnerStyle::WhiteLarge ? 37 : 20;
    view.centre = centre;
    gtk_widget_set_size_request(view.widget, view.size, view.size);
    applyCss(view.widget, style == SpinnerStyle::Gray ? "spinner { color: #808080; }" : "spinner { color: #ffffff; }");
    gtk_spinner_start(GTK_SPINNER(view.widget));
    add(tag, view, added);
}

void GtkSplashOverlay::setViewHidden(int tag, bool hidden)
{
    // Showing takes effect only for views attached to the overlay.
    if (GtkWidget* view = viewWithTag(tag))
        gtk_widget_set_visible(view, !hidden && gtk_widget_get_parent(view) == m_overlay);
}

void GtkSplashOverlay::layoutSubviews()
{
    // Queues a resize so changed margins take effect.
    gtk_widget_queue_resize(m_overlay);
}

void GtkSplashOverlay::relayout()
{
    for (auto& [tag, view] : m_views)
        lay(view);
    layoutSubviews();
}

GtkWidget* GtkSplashOverlay::viewWithTag(int tag) const
{
    auto found = m_views.find(tag);
    return found == m_views.end() ? nullptr : found->second.widget;
}

bool GtkSplashOverlay::isViewShowing(int tag) const
{
    GtkWidget* view = viewWithTag(tag);
    return view && gtk_widget_get_parent(view) == m_overlay && gtk_widget_is_visible(view);
}

} // namespace varnel::platform
