#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "core/rect.h"
#include "core/result.h"

namespace mivodesk_lib {

// The narrow view of the application shell that the native commands need.
// Windows are named by the configuration's labels (kPetWindowLabel,
// kPanelWindowLabel); an operation on a label with no window does nothing,
// and window operations never report failure.
// Window operations must be called on the main thread.
class Host {
 public:
  virtual ~Host() = default;

  virtual bool has_window(std::string_view label) = 0;
  // The window's scale (its monitor's DPI / 96); 1.0 when it has no native window.
  virtual double window_scale(std::string_view label) = 0;
  // Moves and sizes the window in physical pixels without raising or focusing it.
  virtual void set_window_rect(std::string_view label, Rect rect) = 0;
  virtual void show_window(std::string_view label) = 0;  // without taking focus
  virtual void hide_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  // The work area (the part that no dock, panel or tray reserves) of the
  // monitor that holds the given rectangle, or of the monitor nearest to it,
  // in physical pixels; nullopt when the shell cannot tell.
  virtual std::optional<Rect> work_area_at(Rect rect) = 0;
  // Every monitor of the display, in physical pixels; empty when the shell
  // cannot tell.
  virtual std::vector<MonitorArea> monitors() = 0;
  // The window's outer rectangle in physical pixels; nullopt when it has no
  // native window.
  virtual std::optional<Rect> window_rect(std::string_view label) = 0;
  // Delivers an application event to the listeners in one window's page.
  virtual void emit_event_to(std::string_view label, std::string_view event,
                             const nlohmann::json& payload) = 0;

  // Ends the event loop with the code at its next turn; returns at once.
  virtual void request_exit(int code) = 0;
  // The main-thread queue: runs at once on the main thread, posts in order
  // otherwise. False when the event loop no longer takes tasks.
  virtual bool run_on_main_thread(std::function<void()> task) = 0;
  // Runs the task on a worker thread of the task runtime; fails, without
  // running it, when no worker thread can take it.
  virtual Result<void> spawn_task(std::function<void()> task) = 0;
};

}  // namespace mivodesk_lib
