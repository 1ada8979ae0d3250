#pragma once
// What differs between window systems, kept apart: <gdk/gdkx.h> brings
// Xlib's macros (Status, None, Bool) that would rename our own types in any
// file that includes it.
#include <gtk/gtk.h>

namespace quorvane {

// Whether windows on `display` can be placed and asked where they are (X11: yes; Wayland: no).
bool window_system_places_windows(GdkDisplay* display);

// The time to hand gtk_window_present_with_time for `window`: the X server's
// clock on X11, so a window manager takes the request as current.
guint32 window_system_now(GdkWindow* window);

}  // namespace quorvane
