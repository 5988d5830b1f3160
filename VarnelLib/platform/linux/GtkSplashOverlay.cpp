#include "platform/linux/GtkSplashOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>

namespace varnel::platform {

namespace {

// Turns the image by the nearest quarter turns; positive radians turn clockwise.
GdkPixbuf* rotated(GdkPixbuf* image, double rotation)
{
    const int quarterTurns = ((static_cast<int>(std::lround(rotation / (M_PI / 2))) % 4) + 4) % 4;
    static const GdkPixbufRotation clockwise[] = { GDK_PIXBUF_ROTATE_NONE, GDK_PIXBUF_ROTATE_CLOCKWISE,
                                                   GDK_PIXBUF_ROTATE_UPSIDEDOWN, GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE };
    return gdk_pixbuf_rotate_simple(image, clockwise[quarterTurns]);
}

void applyCss(GtkWidget* widget, const char* css)
{
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

} // namespace

GtkSplashOverlay::GtkSplashOverlay(GtkWidget* window, std::function<int()> statusBarOrientation)
    : m_window(window)
    , m_overlay(gtk_overlay_new())
    , m_statusBarOrientation(std::move(statusBarOrientation))
{
    g_object_ref_sink(m_overlay);
}

GtkSplashOverlay::~GtkSplashOverlay()
{
    for (auto& [tag, view] : m_views)
        g_object_unref(view);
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
    return { static_cast<double>(width), static_cast<double>(height) };
}

void GtkSplashOverlay::place(int tag, GtkWidget* view, Point centre, int width, int height, bool added)
{
    auto existing = m_views.find(tag);
    if (existing != m_views.end()) {
        if (gtk_widget_get_parent(existing->second) == m_overlay)
            gtk_container_remove(GTK_CONTAINER(m_overlay), existing->second);
        g_object_unref(existing->second);
    }
    m_views[tag] = GTK_WIDGET(g_object_ref_sink(view));
    gtk_widget_set_halign(view, GTK_ALIGN_START);
    gtk_widget_set_valign(view, GTK_ALIGN_START);
    gtk_widget_set_margin_start(view, std::max(0, static_cast<int>(std::lround(centre.x - width / 2.0))));
    gtk_widget_set_margin_top(view, std::max(0, static_cast<int>(std::lround(centre.y - height / 2.0))));
    gtk_widget_set_no_show_all(view, TRUE);
    gtk_widget_set_can_focus(view, FALSE);
    if (!added)
        return;
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), view);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_overlay), view, FALSE);
    gtk_widget_show(view);
}

void GtkSplashOverlay::addImageView(int tag, const std::optional<std::string>& imagePath, Point centre, double rotation)
{
    GdkPixbuf* image = imagePath ? gdk_pixbuf_new_from_file(imagePath->c_str(), nullptr) : nullptr;
    GtkWidget* view = gtk_image_new();
    int width = 0;
    int height = 0;
    if (image) {
        GdkPixbuf* turned = rotated(image, rotation);
        width = gdk_pixbuf_get_width(turned);
        height = gdk_pixbuf_get_height(turned);
        gtk_image_set_from_pixbuf(GTK_IMAGE(view), turned);
        g_object_unref(turned);
        g_object_unref(image);
    }
    place(tag, view, centre, width, height, true);
}

void GtkSplashOverlay::addSpinner(int tag, SpinnerStyle style, Point centre, bool added)
{
    GtkWidget* spinner = gtk_spinner_new();
    const int size = style == SpinnerStyle::WhiteLarge ? 37 : 20;
    gtk_widget_set_size_request(spinner, size, size);
    applyCss(spinner, style == SpinnerStyle::Gray ? "spinner { color: #808080; }" : "spinner { color: #ffffff; }");
    gtk_spinner_start(GTK_SPINNER(spinner));
    place(tag, spinner, centre, size, size, added);
}

void GtkSplashOverlay::setViewHidden(int tag, bool hidden)
{
    if (GtkWidget* view = viewWithTag(tag))
        gtk_widget_set_visible(view, !hidden && gtk_widget_get_parent(view) == m_overlay);
}

void GtkSplashOverlay::layoutSubviews()
{
    gtk_widget_queue_resize(m_overlay);
}

GtkWidget* GtkSplashOverlay::viewWithTag(int tag) const
{
    auto found = m_views.find(tag);
    return found == m_views.end() ? nullptr : found->second;
}

bool GtkSplashOverlay::isViewShowing(int tag) const
{
    GtkWidget* view = viewWithTag(tag);
    return view && gtk_widget_get_parent(view) == m_overlay && gtk_widget_is_visible(view);
}

} // namespace varnel::platform
