#pragma once

#include <cstdint>
#include <string>

// The platform layer: the class name (WM_CLASS) of an X11 window.
namespace mivodesk_lib::platform {

// Sets the X11 window's class hint to `name` for both its instance and class
// parts. Does nothing for window id 0 or without an X11 display.
void set_window_class(std::uint32_t xid, const std::string& name);

}  // namespace mivodesk_lib::platform
