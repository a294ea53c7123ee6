#pragma once

#include <cstdint>

#include "commands/host.h"

namespace mivodesk_lib {

// The main-thread task of move_pet_window: moves the pet window's top-left
// corner to (x, y) and sizes it to its logical size at the scale of the
// monitor that holds it now, kept reachable on the monitors
// (pet_rect_on_monitors). Without a pet window it does nothing.
void move_pet_to(Host& host, std::int32_t x, std::int32_t y);

// Moves the pet window, where it stands now, onto the nearest monitor when
// it is not mostly on one: for the tray's "show" and for monitors that
// changed. Main thread.
void keep_pet_on_monitors(Host& host);

}  // namespace mivodesk_lib
