#include "commands/pet_move.h"

#include "commands/geometry.h"

namespace mivodesk_lib {

void move_pet_to(Host& host, std::int32_t x, std::int32_t y) {
  if (!host.has_window(kPetWindowLabel)) return;
  // The scale is read before the move, so a move onto another monitor keeps
  // the old monitor's size until the next move.
  const Size size = pet_window_size(host.window_scale(kPetWindowLabel));
  host.set_window_rect(kPetWindowLabel, Rect{x, y, size.width, size.height});
}

}  // namespace mivodesk_lib
