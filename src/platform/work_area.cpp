#include "platform/work_area.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mivodesk_lib::platform {

std::optional<Rect> work_area_at(GtkWindow* window, Rect rect) {
  if (window == nullptr) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  const int scale = std::max(1, gdk_window_get_scale_factor(gdk));

  // GDK speaks of monitors in logical pixels; the centre is found in those,
  // rounded down, and GDK answers the nearest monitor for a point on none.
  const double centre_x = (static_cast<double>(rect.x) + rect.width / 2.0) / scale;
  const double centre_y = (static_cast<double>(rect.y) + rect.height / 2.0) / scale;
  const auto logical = [](double v) {
    return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9));
  };
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_window_get_display(gdk),
                                                         logical(centre_x), logical(centre_y));
  if (monitor == nullptr) return std::nullopt;

  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

}  // namespace mivodesk_lib::platform
