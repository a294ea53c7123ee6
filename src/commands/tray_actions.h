#pragma once

#include <string_view>

#include "commands/host.h"

namespace mivodesk_lib {

// What a click on the working tray icon means.
enum class TrayButton { kLeft, kMiddle, kRight };
enum class TrayIconEvent { kClick, kDoubleClick, kEnter, kMove, kLeave };

// A left click, pressed or released, shows the pet window without focus,
// moved onto a monitor first when it is not mostly on one; everything else is
// ignored. (The menu itself opens in the tray layer.)
void handle_tray_icon_event(Host& host, TrayIconEvent event, TrayButton button);

// "show" shows the pet window as a left click does, "quit" posts the exit with code 0; any other id
// does nothing.
void handle_tray_menu_event(Host& host, std::string_view item_id);

}  // namespace mivodesk_lib
