#include "platform/window_geometry.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "commands/geometry.h"
#include "core/owned.h"

namespace mivodesk_lib::platform {
namespace {

GdkWindow* x11_window_of(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return nullptr;
  return gdk;
}

int scale_of(GdkWindow* gdk) { return std::max(1, gdk_window_get_scale_factor(gdk)); }

constexpr const char* kFixedSizeKey = "mivo-fixed-size";

bool fixed(GtkWindow* window) {
  return g_object_get_data(G_OBJECT(window), kFixedSizeKey) != nullptr;
}

// The size hints GTK writes whenever it shows the window, in logical pixels.
// `placed` adds the user-position and user-size flags: without them GTK marks
// the place of a newly shown window as the program's own choice, which window
// managers are free to move (openbox pushes such a window wholly onto the
// screen), and the place set before the show would be lost.
void set_gtk_hints(GtkWindow* window, int width, int height, bool placed) {
  GdkGeometry hints{};
  int mask = 0;
  if (placed) mask |= GDK_HINT_USER_POS | GDK_HINT_USER_SIZE;
  if (fixed(window)) {
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    mask |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

// The rectangle last asked for, in physical pixels, kept until the window is
// next mapped: GTK shows a window at its place in logical pixels, which loses
// odd physical pixels at a scale above 1, so the map puts it back exactly.
struct PendingRect {
  int x, y, width, height;
};
constexpr const char* kPendingKey = "mivo-pending-rect";

void move_resize_x11(GdkWindow* gdk, int x, int y, int width, int height) {
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  XMoveResizeWindow(display, GDK_WINDOW_XID(gdk), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XFlush(display);
}

gboolean on_map_event(GtkWidget* widget, GdkEvent*, gpointer) {
  Owned<PendingRect, g_free> pending(
      static_cast<PendingRect*>(g_object_steal_data(G_OBJECT(widget), kPendingKey)));
  if (!pending) return FALSE;
  if (GdkWindow* gdk = gtk_widget_get_window(widget); gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
    move_resize_x11(gdk, pending->x, pending->y, pending->width, pending->height);
  }
  return FALSE;
}

void keep_until_mapped(GtkWindow* window, int x, int y, int width, int height) {
  constexpr const char* kConnectedKey = "mivo-map-rect-connected";
  if (g_object_get_data(G_OBJECT(window), kConnectedKey) == nullptr) {
    g_object_set_data(G_OBJECT(window), kConnectedKey, GINT_TO_POINTER(1));
    gtk_widget_add_events(GTK_WIDGET(window), GDK_STRUCTURE_MASK);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), nullptr);
  }
  auto* pending = g_new(PendingRect, 1);
  *pending = PendingRect{x, y, width, height};
  g_object_set_data_full(G_OBJECT(window), kPendingKey, pending, g_free);
}

}  // namespace

double window_dpi_scale(GtkWindow* window) {
  GdkWindow* gdk = x11_window_of(window);
  if (gdk == nullptr) return 1.0;
  return static_cast<double>(scale_of(gdk));
}

void set_window_rect(GtkWindow* window, std::int32_t x_asked, std::int32_t y_asked,
                     std::int32_t width, std::int32_t height) {
  GdkWindow* gdk = x11_window_of(window);
  if (gdk == nullptr) return;
  const int scale = scale_of(gdk);
  // X11 speaks of places in 16 bits and refuses zero or negative sizes: a
  // far-off place stops at the limit, where a plain conversion would wrap it
  // around (2147483647 to -1), and the window keeps at least one pixel.
  const Rect kept = saturate_rect({x_asked, y_asked, width, height}, -32768, 32767);
  const int x = kept.x;
  const int y = kept.y;
  const int w = kept.width;
  const int h = kept.height;

  // Tell GTK first, so its own idea of the geometry agrees and it does not
  // configure the window back at its next layout pass. A window that the user
  // may not resize carries min = max size hints, which the window manager
  // enforces, so those hints move with the new size.
  set_gtk_hints(window, std::max(1, w / scale), std::max(1, h / scale), true);
  gtk_window_move(window, x / scale, y / scale);
  gtk_window_resize(window, std::max(1, w / scale), std::max(1, h / scale));
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) keep_until_mapped(window, x, y, w, h);

  // Then place the X11 window itself in physical pixels. The user-position and
  // user-size hints make the window manager honour the place also for a window
  // that is mapped later (the hidden panel).
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window xid = GDK_WINDOW_XID(gdk);
  XSizeHints* size_hints = XAllocSizeHints();
  if (size_hints != nullptr) {
    long supplied = 0;
    XGetWMNormalHints(display, xid, size_hints, &supplied);
    size_hints->flags |= USPosition | USSize | PPosition | PSize;
    size_hints->x = x;
    size_hints->y = y;
    size_hints->width = w;
    size_hints->height = h;
    if (fixed(window)) {
      size_hints->flags |= PMinSize | PMaxSize;
      size_hints->min_width = size_hints->max_width = w;
      size_hints->min_height = size_hints->max_height = h;
    }
    XSetWMNormalHints(display, xid, size_hints);
    XFree(size_hints);
  }
  move_resize_x11(gdk, x, y, w, h);
}

bool is_fixed_size(GtkWindow* window) { return fixed(window); }

void make_fixed_size(GtkWindow* window, int width, int height) {
  g_object_set_data(G_OBJECT(window), kFixedSizeKey, GINT_TO_POINTER(1));
  set_gtk_hints(window, width, height, false);
}

namespace {

// The client window's rectangle in physical pixels, read from the X server
// itself: GDK's logical coordinates times the scale would lose odd pixels.
std::optional<Rect> client_rect(GdkWindow* gdk) {
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window xid = GDK_WINDOW_XID(gdk);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, xid, &attributes) == 0) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = 0;
  if (XTranslateCoordinates(display, xid, attributes.root, 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return Rect{x, y, attributes.width, attributes.height};
}

// The window manager's frame around the client (left, right, top, bottom).
std::array<long, 4> frame_extents(GdkWindow* gdk) {
  std::array<long, 4> extents{0, 0, 0, 0};
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk), property, 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (type == XA_CARDINAL && format == 32 && count == 4) {
      const auto* values = reinterpret_cast<const long*>(data);
      for (std::size_t i = 0; i < 4; ++i) extents[i] = values[i];
    }
    XFree(data);
  }
  return extents;
}

}  // namespace

std::optional<Rect> outer_rect(GtkWindow* window) {
  GdkWindow* gdk = x11_window_of(window);
  if (gdk == nullptr) return std::nullopt;
  auto inner = client_rect(gdk);
  if (!inner) return std::nullopt;
  const auto [left, right, top, bottom] = frame_extents(gdk);
  return Rect{inner->x - static_cast<std::int32_t>(left), inner->y - static_cast<std::int32_t>(top),
              inner->width + static_cast<std::int32_t>(left + right),
              inner->height + static_cast<std::int32_t>(top + bottom)};
}

std::optional<Rect> inner_rect(GtkWindow* window) {
  GdkWindow* gdk = x11_window_of(window);
  if (gdk == nullptr) return std::nullopt;
  return client_rect(gdk);
}

}  // namespace mivodesk_lib::platform
