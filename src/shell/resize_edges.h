#pragma once

#include <gtk/gtk.h>

namespace mivodesk_lib {

// Wraps `content` in an overlay with thin grips along its edges and corners.
// A press of the primary button on a grip hands a resize of the toplevel
// window to the window manager, as the frame of a decorated window would;
// every press away from the grips still reaches the content. Answers the
// widget to add to the window.
GtkWidget* with_resize_edges(GtkWidget* content);

}  // namespace mivodesk_lib
