/*
 * Asks GDK at run time which backend is in use, as one build may support several; the X11 branches
 * exist only where GDK has that backend.
 */
#include "run/window_system.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace quorvane {

bool window_system_places_windows(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

guint32 window_system_now(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    // This waits for an answer from the X server.
    if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#else
    (void)window;
#endif
    return GDK_CURRENT_TIME;
}

}  // namespace quorvane
