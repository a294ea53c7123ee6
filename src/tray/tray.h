#pragma once

#include "commands/host.h"
#include "core/result.h"

namespace mivodesk_lib {

// The tray icon the configuration declares (id "main"): the jellyfish, no
// menu, no handlers. Created while the application is built.
Result<void> create_declared_tray_icon();

// Builds the working tray icon with the menu "显示宠物" / "退出". Returns the
// first error met.
Result<void> setup_tray(Host& host);

}  // namespace mivodesk_lib
