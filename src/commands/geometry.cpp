#include "commands/geometry.h"

#include <cmath>
#include <limits>

#include "config/build_settings.h"

namespace mivodesk_lib {

std::int32_t trunc32(double v) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(kMax)) return kMax;
  if (v <= static_cast<double>(kMin)) return kMin;
  return static_cast<std::int32_t>(v);  // in range: truncates toward zero
}

std::int32_t half32(std::int32_t n) { return n / 2; }

// Unsigned arithmetic wraps by definition; converting back to a signed 32-bit
// value is modular since C++20.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

Size pet_window_size(double scale) {
  return {trunc32(build_settings::kPetWindowWidth * scale),
          trunc32(build_settings::kPetWindowHeight * scale)};
}

Rect panel_rect_beside_pet(const PanelRequest& r) {
  const std::int32_t width = trunc32(build_settings::kPanelWindowWidth * r.scale);
  const std::int32_t height = trunc32(build_settings::kPanelWindowHeight * r.scale);
  const std::int32_t gap = trunc32(8.0 * r.scale);
  // Sizes above 2^31 - 1 take part as negative values, as the arguments'
  // 32-bit patterns would.
  const auto pet_w = static_cast<std::int32_t>(r.pet_w);
  const auto pet_h = static_cast<std::int32_t>(r.pet_h);

  const std::int32_t x = wrapping_sub(wrapping_add(r.pet_x, half32(pet_w)), half32(width));
  const std::int32_t above = wrapping_sub(wrapping_sub(r.pet_y, gap), height);
  const std::int32_t y = above >= 0 ? above : wrapping_add(wrapping_add(r.pet_y, pet_h), gap);
  return {x, y, width, height};
}

}  // namespace mivodesk_lib
