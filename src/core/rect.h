#pragma once

#include <cstdint>

namespace mivodesk_lib {

// A window rectangle in physical screen pixels.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// A monitor in physical screen pixels: its full rectangle, and its work area
// (the part that no dock, panel or tray reserves).
struct MonitorArea {
  Rect full;
  Rect work;
  bool operator==(const MonitorArea&) const = default;
};

}  // namespace mivodesk_lib
