#pragma once

#include <cstdint>

#include "commands/host.h"

namespace mivodesk_lib {

// The main-thread task of move_pet_window: moves the pet window's top-left
// corner to (x, y) and sizes it to its logical size at the scale of the
// monitor that holds it now. Without a pet window it does nothing.
void move_pet_to(Host& host, std::int32_t x, std::int32_t y);

}  // namespace mivodesk_lib
