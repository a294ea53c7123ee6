#pragma once

#include "commands/host.h"

namespace mivodesk_lib {

class EventHub;

// The Host of the native commands over the GTK windows of the registry, the
// X11 platform layer, the main-thread queue and the task runtime.
class GtkHost final : public Host {
 public:
  bool has_window(std::string_view label) override;
  double window_scale(std::string_view label) override;
  void set_window_rect(std::string_view label, Rect rect) override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  std::optional<Rect> work_area_at(Rect rect) override;
  std::vector<MonitorArea> monitors() override;
  std::optional<Rect> window_rect(std::string_view label) override;
  // Without an event hub (set_event_hub) the event goes nowhere.
  void emit_event_to(std::string_view label, std::string_view event,
                     const nlohmann::json& payload) override;
  void request_exit(int code) override;
  bool run_on_main_thread(std::function<void()> task) override;
  Result<void> spawn_task(std::function<void()> task) override;

  // The hub that carries application events to the pages; it outlives the host's use.
  void set_event_hub(EventHub* events) { events_ = events; }

 private:
  EventHub* events_ = nullptr;
};

// Posts the end of the event loop; the process then ends with `code`.
void request_app_exit(int code);
// The code the last exit request asked for.
int requested_exit_code();

}  // namespace mivodesk_lib
