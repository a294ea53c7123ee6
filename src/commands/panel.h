#pragma once

#include "commands/app_state.h"
#include "commands/geometry.h"
#include "commands/host.h"

namespace mivodesk_lib {

// Main-thread task: moves and sizes the panel, then shows it, then focuses it,
// so it appears already in place. Without a panel window it does nothing.
void show_panel_at(Host& host, Rect rect);

// Where an opening puts the panel, on the main thread: beside the pet and kept
// on the work area of the pet's monitor, or as computed when the shell knows
// no monitor.
Rect panel_place(Host& host, const PanelRequest& request);

// Main-thread task: hides the panel if there is one.
void hide_panel(Host& host);

// The body of toggle_pet_panel, run on a worker thread: flips panel_open and
// posts the matching window task to the main thread. The flag changes even
// when there is no panel window.
void toggle_pet_panel(Host& host, AppState& state, const PanelRequest& request);

// The body of close_pet_panel, run on the main thread: hides the panel before
// it returns if, and only if, toggle_pet_panel left it open.
void close_pet_panel(Host& host, AppState& state);

}  // namespace mivodesk_lib
