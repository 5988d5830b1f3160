/*
 * Rings the default display's bell, or does nothing when no display is open.
 */
#include "platform/linux/GtkBell.hpp"

#include <gtk/gtk.h>

namespace varnel::platform {

void GtkBell::vibrate()
{
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_beep(display);
}

} // namespace varnel::platform
