#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "core/rect.h"

namespace mivodesk_lib::platform {

// The work area of the monitor that holds the centre of `rect` (or of the
// monitor nearest to it), on the display of `window`, in physical pixels: the
// monitor less what docks and trays reserve, as the window manager publishes
// it (_NET_WORKAREA and the struts behind it). The window gives the display
// and GDK's scale; nullopt when it has no X11 native window or the display no
// monitor.
std::optional<Rect> work_area_at(GtkWindow* window, Rect rect);

}  // namespace mivodesk_lib::platform
