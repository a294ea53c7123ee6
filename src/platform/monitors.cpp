/*
 * Turns GDK monitor geometry into physical-pixel rectangles, and screen signals into one deferred
 * callback. MonitorWatch routes both signals to on_change, which schedules at most one idle source
 * and keeps its id in idle_; on_idle clears that id before calling changed_, and the destructor
 * cancels a source still pending.
 */
#include "platform/monitors.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

namespace mivodesk_lib::platform {

std::vector<MonitorArea> monitor_areas(GtkWindow* window) {
  std::vector<MonitorArea> monitors;
  if (window == nullptr) return monitors;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return monitors;
  // Scale 2 turns a logical {0, 0, 1920, 1080} into {0, 0, 3840, 2160}; a non-positive factor is
  // read as 1.
  const int scale = std::max(1, gdk_window_get_scale_factor(gdk));
  const auto physical = [scale](const GdkRectangle& r) {
    return Rect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  };
  GdkDisplay* display = gdk_window_get_display(gdk);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    // A missing monitor is skipped, so the vector may be shorter than the monitor count.
    if (monitor == nullptr) continue;
    GdkRectangle full{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &full);
    gdk_monitor_get_workarea(monitor, &work);
    monitors.push_back({physical(full), physical(work)});
  }
  return monitors;
}

MonitorWatch::MonitorWatch(std::function<void()> changed)
    : changed_(std::move(changed)), screen_(gdk_screen_get_default()) {
  if (screen_ == nullptr) return;
  monitors_handler_ =
      g_signal_connect(screen_, "monitors-changed", G_CALLBACK(&MonitorWatch::on_change), this);
  size_handler_ =
      g_signal_connect(screen_, "size-changed", G_CALLBACK(&MonitorWatch::on_change), this);
}

MonitorWatch::~MonitorWatch() {
  // Removing the pending source keeps on_idle from running on a destroyed watch.
  if (idle_ != 0) g_source_remove(idle_);
  if (screen_ == nullptr) return;
  if (monitors_handler_ != 0) g_signal_handler_disconnect(screen_, monitors_handler_);
  if (size_handler_ != 0) g_signal_handler_disconnect(screen_, size_handler_);
}

void MonitorWatch::on_change(GdkScreen*, gpointer self) {
  auto* watch = static_cast<MonitorWatch*>(self);
  if (watch->idle_ == 0) watch->idle_ = g_idle_add(&MonitorWatch::on_idle, watch);
}

gboolean MonitorWatch::on_idle(gpointer self) {
  auto* watch = static_cast<MonitorWatch*>(self);
  // Cleared first, so a change signalled from within changed_ schedules a fresh call.
  watch->idle_ = 0;
  if (watch->changed_) watch->changed_();
  return G_SOURCE_REMOVE;
}

}  // namespace mivodesk_lib::platform
