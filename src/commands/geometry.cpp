#include "commands/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

namespace {

bool lies_inside(const Rect& r, const Rect& area) {
  const std::int64_t right = std::int64_t{r.x} + r.width;
  const std::int64_t bottom = std::int64_t{r.y} + r.height;
  return r.x >= area.x && r.y >= area.y && right <= std::int64_t{area.x} + area.width &&
         bottom <= std::int64_t{area.y} + area.height;
}

// The start of a span of `length` moved into [low, high): first back from the
// far end, then forward to the near end, so that a span longer than the range
// keeps its start (the panel's title bar) reachable.
std::int64_t keep_in(std::int64_t start, std::int64_t length, std::int64_t low, std::int64_t high) {
  if (start + length > high) start = high - length;
  if (start < low) start = low;
  return start;
}

}  // namespace

Rect panel_rect_on_work_area(const PanelRequest& r, Rect area) {
  const Rect beside = panel_rect_beside_pet(r);
  if (area.width <= 0 || area.height <= 0 || beside.width <= 0 || beside.height <= 0 ||
      lies_inside(beside, area)) {
    return beside;
  }
  // The rest is worked in 64 bits: every candidate ends up inside the area,
  // so nothing here needs the 32-bit wrap-around of the plain placement.
  const std::int64_t gap = trunc32(8.0 * r.scale);
  const std::int64_t width = beside.width;
  const std::int64_t height = beside.height;
  const std::int64_t top = area.y;
  const std::int64_t bottom = top + area.height;
  const std::int64_t pet_top = r.pet_y;
  const std::int64_t pet_bottom = pet_top + static_cast<std::int32_t>(r.pet_h);

  const std::int64_t left = area.x;
  const std::int64_t right = left + area.width;
  const std::int64_t pet_left = r.pet_x;
  const std::int64_t pet_right = pet_left + static_cast<std::int32_t>(r.pet_w);
  const auto result = [&](std::int64_t x, std::int64_t y) {
    return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), beside.width,
                beside.height};
  };

  const std::int64_t above = pet_top - gap - height;
  const std::int64_t below = pet_bottom + gap;
  const std::int64_t centred_x =
      pet_left + half32(static_cast<std::int32_t>(r.pet_w)) - half32(beside.width);
  const std::int64_t x = keep_in(centred_x, width, left, right);
  const auto fits_down = [&](std::int64_t y) { return y >= top && y + height <= bottom; };
  if (fits_down(above)) return result(x, above);
  if (fits_down(below)) return result(x, below);

  // Neither above nor below: a panel pushed onto the screen there would lie
  // over the pet, hide it and take the click meant to close the panel. So it
  // stands beside the pet, on the side with more room (the right one when
  // both have as much, as a menu opens to the right), vertically centred on
  // the pet and moved onto the area.
  const std::int64_t to_the_left = pet_left - gap - width;
  const std::int64_t to_the_right = pet_right + gap;
  const std::int64_t side =
      to_the_left - left > right - (to_the_right + width) ? to_the_left : to_the_right;
  if (side >= left && side + width <= right) {
    const std::int64_t centred_y =
        pet_top + half32(static_cast<std::int32_t>(r.pet_h)) - half32(beside.height);
    return result(side, keep_in(centred_y, height, top, bottom));
  }

  // No room on any side: the side with more room above or below, moved onto
  // the area, even where that covers part of the pet.
  const std::int64_t room_above = pet_top - gap - top;
  const std::int64_t room_below = bottom - below;
  return result(x, keep_in(room_above >= room_below ? above : below, height, top, bottom));
}

}  // namespace mivodesk_lib

namespace mivodesk_lib {
namespace {

// A rectangle's edges in 64 bits, where no sum of 32-bit values overflows.
struct Edges {
  std::int64_t left, top, right, bottom;
};

Edges edges(const Rect& r) {
  return {r.x, r.y, std::int64_t{r.x} + r.width, std::int64_t{r.y} + r.height};
}

bool has_area(const Rect& r) { return r.width > 0 && r.height > 0; }

}  // namespace

bool mostly_on_monitors(Rect window, std::span<const MonitorArea> monitors) {
  if (!has_area(window)) return false;
  const Edges w = edges(window);
  // The window's part of each monitor, then the area their union covers,
  // cell by cell between every edge: monitors may overlap (a mirrored pair).
  std::vector<Edges> parts;
  std::vector<std::int64_t> xs{w.left, w.right};
  std::vector<std::int64_t> ys{w.top, w.bottom};
  for (const MonitorArea& m : monitors) {
    if (!has_area(m.full)) continue;
    const Edges f = edges(m.full);
    const Edges part{std::max(f.left, w.left), std::max(f.top, w.top), std::min(f.right, w.right),
                     std::min(f.bottom, w.bottom)};
    if (part.left >= part.right || part.top >= part.bottom) continue;
    parts.push_back(part);
    xs.insert(xs.end(), {part.left, part.right});
    ys.insert(ys.end(), {part.top, part.bottom});
  }
  for (auto* axis : {&xs, &ys}) {
    std::sort(axis->begin(), axis->end());
    axis->erase(std::unique(axis->begin(), axis->end()), axis->end());
  }
  std::int64_t covered = 0;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      const bool on_one = std::any_of(parts.begin(), parts.end(), [&](const Edges& p) {
        return p.left <= xs[i] && xs[i + 1] <= p.right && p.top <= ys[j] && ys[j + 1] <= p.bottom;
      });
      if (on_one) covered += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
    }
  }
  const std::int64_t area = std::int64_t{window.width} * window.height;
  return covered >= area - covered;
}

Rect pet_rect_on_monitors(Rect window, std::span<const MonitorArea> monitors) {
  if (!has_area(window) || mostly_on_monitors(window, monitors)) return window;
  // The distance from the window's centre to each monitor, in half pixels so
  // that the centre is a whole number; squared in double precision, which
  // holds the squares of 34-bit distances closely enough to compare them.
  const Edges w = edges(window);
  const std::int64_t centre_x = w.left + w.right;
  const std::int64_t centre_y = w.top + w.bottom;
  const MonitorArea* nearest = nullptr;
  double nearest_distance = 0;
  for (const MonitorArea& m : monitors) {
    if (!has_area(m.full)) continue;
    const Edges f = edges(m.full);
    const auto off = [](std::int64_t c, std::int64_t low, std::int64_t high) {
      return static_cast<double>(std::max({low - c, c - high, std::int64_t{0}}));
    };
    const double dx = off(centre_x, 2 * f.left, 2 * f.right);
    const double dy = off(centre_y, 2 * f.top, 2 * f.bottom);
    const double distance = dx * dx + dy * dy;
    if (nearest == nullptr || distance < nearest_distance) {
      nearest = &m;
      nearest_distance = distance;
    }
  }
  if (nearest == nullptr) return window;
  const Rect& area = has_area(nearest->work) ? nearest->work : nearest->full;
  const Edges a = edges(area);
  const std::int64_t x = keep_in(w.left, window.width, a.left, a.right);
  const std::int64_t y = keep_in(w.top, window.height, a.top, a.bottom);
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), window.width, window.height};
}

Rect saturate_rect(Rect rect, std::int32_t low, std::int32_t high) {
  return {std::clamp(rect.x, low, high), std::clamp(rect.y, low, high),
          std::clamp(rect.width, std::int32_t{1}, high),
          std::clamp(rect.height, std::int32_t{1}, high)};
}

}  // namespace mivodesk_lib
