#include "commands/pet_move.h"

#include "commands/geometry.h"
#include "config/build_settings.h"

namespace mivodesk_lib {
namespace {

// Moves the window to `placed`; a place other than the one it had or was
// asked for is announced to the pet page, which owns the saved place and
// keeps this one.
void place_pet(Host& host, Rect placed, Rect before) {
  host.set_window_rect(kPetWindowLabel, placed);
  if (placed.x == before.x && placed.y == before.y) return;
  host.emit_event_to(kPetWindowLabel, build_settings::kPetPlacedEvent,
                     {{"x", placed.x}, {"y", placed.y}});
}

}  // namespace

void move_pet_to(Host& host, std::int32_t x, std::int32_t y) {
  if (!host.has_window(kPetWindowLabel)) return;
  // The scale is read before the move, so a move onto another monitor keeps
  // the old monitor's size until the next move.
  const Size size = pet_window_size(host.window_scale(kPetWindowLabel));
  const Rect asked{x, y, size.width, size.height};
  place_pet(host, pet_rect_on_monitors(asked, host.monitors()), asked);
}

void keep_pet_on_monitors(Host& host) {
  if (!host.has_window(kPetWindowLabel)) return;
  const auto now = host.window_rect(kPetWindowLabel);
  if (!now) return;
  const Rect placed = pet_rect_on_monitors(*now, host.monitors());
  if (placed == *now) return;
  place_pet(host, placed, *now);
}

}  // namespace mivodesk_lib
