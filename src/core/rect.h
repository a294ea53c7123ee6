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

}  // namespace mivodesk_lib
