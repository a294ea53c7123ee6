#include "commands/tray_actions.h"

#include "commands/pet_move.h"

namespace mivodesk_lib {

namespace {

// The tray is the way back to a pet window that cannot be seen: one left
// off every monitor is brought onto the nearest one first.
void show_pet(Host& host) {
  keep_pet_on_monitors(host);
  host.show_window(kPetWindowLabel);
}

}  // namespace

void handle_tray_icon_event(Host& host, TrayIconEvent event, TrayButton button) {
  if (event == TrayIconEvent::kClick && button == TrayButton::kLeft) {
    show_pet(host);
  }
}

void handle_tray_menu_event(Host& host, std::string_view item_id) {
  if (item_id == "quit") {
    host.request_exit(0);
  } else if (item_id == "show") {
    show_pet(host);
  }
}

}  // namespace mivodesk_lib
