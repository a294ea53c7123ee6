#pragma once

#include <optional>
#include <string>

#include "commands/host.h"

namespace mivodesk_lib {

// The tray icon the configuration declares (id "main"): the jellyfish, no
// menu, no handlers. Created while the application is built.
std::optional<std::string> create_declared_tray_icon();

// Builds the working tray icon with the menu "显示宠物" / "退出". Returns the
// first error met.
std::optional<std::string> setup_tray(Host& host);

}  // namespace mivodesk_lib
