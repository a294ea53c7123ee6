#include "commands/tray_actions.h"

namespace mivodesk_lib {

void handle_tray_icon_event(Host& host, TrayIconEvent event, TrayButton button) {
  if (event == TrayIconEvent::kClick && button == TrayButton::kLeft) {
    host.show_window(kPetWindowLabel);
  }
}

void handle_tray_menu_event(Host& host, std::string_view item_id) {
  if (item_id == "quit") {
    host.request_exit(0);
  } else if (item_id == "show") {
    host.show_window(kPetWindowLabel);
  }
}

}  // namespace mivodesk_lib
