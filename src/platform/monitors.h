#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>

#include "core/rect.h"

namespace mivodesk_lib::platform {

// Every monitor of the window's display, in physical pixels (GDK's logical
// geometry times the window's scale, which X11 shares between all monitors);
// empty when the window has no X11 native window.
std::vector<MonitorArea> monitor_areas(GtkWindow* window);

// Calls `changed` on the main thread after the monitors of the default screen
// change: one added or removed, or one's size or place. GDK reports such a
// change as "monitors-changed" and often "size-changed" too; the two are
// taken together, at the main loop's next idle turn. The signal connections
// and a pending call end with the watch.
class MonitorWatch {
 public:
  explicit MonitorWatch(std::function<void()> changed);
  ~MonitorWatch();
  MonitorWatch(const MonitorWatch&) = delete;
  MonitorWatch& operator=(const MonitorWatch&) = delete;

 private:
  static void on_change(GdkScreen* screen, gpointer self);
  static gboolean on_idle(gpointer self);

  std::function<void()> changed_;
  GdkScreen* screen_ = nullptr;  // borrowed: the default screen lives as long as its display
  gulong monitors_handler_ = 0;
  gulong size_handler_ = 0;
  guint idle_ = 0;
};

}  // namespace mivodesk_lib::platform
