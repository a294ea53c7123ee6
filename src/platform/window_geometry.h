#pragma once

#include <cstdint>
#include <optional>

#include <gtk/gtk.h>

#include "core/rect.h"

// The platform layer: window placement in physical screen pixels on X11.
namespace mivodesk_lib::platform {

// The window's scale factor: its monitor's DPI divided by 96. On X11 this is the
// scale GDK applies to the window (GDK_SCALE). 1.0 when the window has no X11
// native window yet.
double window_dpi_scale(GtkWindow* window);

// Moves and sizes the window's X11 window in physical pixels without changing
// its stacking order and without activating it. Does nothing when the window has
// no X11 native window.
void set_window_rect(GtkWindow* window, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height);

// Keeps the user from resizing the window (min = max size hints, logical
// pixels) while set_window_rect may still change its size.
void make_fixed_size(GtkWindow* window, int width, int height);
bool is_fixed_size(GtkWindow* window);

// The window's outer (frame) and inner (client) rectangles in physical pixels;
// nullopt when it has no native window.
std::optional<Rect> outer_rect(GtkWindow* window);
std::optional<Rect> inner_rect(GtkWindow* window);

}  // namespace mivodesk_lib::platform
