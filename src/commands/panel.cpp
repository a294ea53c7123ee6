#include "commands/panel.h"

#include <mutex>
#include <optional>

#include "commands/dispatcher.h"

namespace mivodesk_lib {

// panel_open and the panel's visibility must agree once the posted window
// tasks have run. Every writer holds panel_lock from its read of the flag to
// the posting of its window task, so the tasks reach the main-thread queue in
// the order of the flips. That alone is not enough: close_pet_panel and the
// close hook run on the main thread and hide the panel at once, ahead of a
// show that an earlier toggle may still have waiting in the queue. The show
// task therefore looks at the flag when it runs and drops itself when the flag
// has been cleared since; every clearing is followed by a hide (queued or
// already done), so skipping the show loses nothing.

void show_panel_at(Host& host, Rect rect) {
  if (!host.has_window(kPanelWindowLabel)) return;
  host.set_window_rect(kPanelWindowLabel, rect);
  host.show_window(kPanelWindowLabel);
  host.focus_window(kPanelWindowLabel);
}

void hide_panel(Host& host) {
  if (!host.has_window(kPanelWindowLabel)) return;
  host.hide_window(kPanelWindowLabel);
}

Rect panel_place(Host& host, const PanelRequest& request) {
  const Rect pet{request.pet_x, request.pet_y, static_cast<std::int32_t>(request.pet_w),
                 static_cast<std::int32_t>(request.pet_h)};
  const std::optional<Rect> area = host.work_area_at(pet);
  return area ? panel_rect_on_work_area(request, *area) : panel_rect_beside_pet(request);
}

void toggle_pet_panel(Host& host, AppState& state, const PanelRequest& request) {
  std::lock_guard guard(state.panel_lock);
  if (state.panel_open.load()) {
    state.panel_open.store(false);
    // A closed event loop cannot take the task; the panel then stays as it is.
    host.run_on_main_thread([&host] { hide_panel(host); });
    return;
  }
  state.panel_open.store(true);
  // The monitors are the shell's to ask, on the main thread, so the place is
  // worked out there, just before the panel moves.
  host.run_on_main_thread([&host, &state, request] {
    if (state.panel_open.load()) show_panel_at(host, panel_place(host, request));
  });
}

void close_pet_panel(Host& host, AppState& state) {
  std::lock_guard guard(state.panel_lock);
  if (!state.panel_open.load()) return;  // not ours to close, even if it is shown
  state.panel_open.store(false);
  host.run_on_main_thread([&host] { hide_panel(host); });
}

void handle_panel_close_request(Host& host, AppState& state) {
  std::lock_guard guard(state.panel_lock);
  state.panel_open.store(false);
  hide_panel(host);
}

}  // namespace mivodesk_lib
