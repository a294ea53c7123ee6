#pragma once

#include <cstdint>
#include <span>

#include "commands/host.h"

namespace mivodesk_lib {

// A logical length times a scale, as a physical pixel count: truncated toward
// zero, saturating at the 32-bit limits, 0 for NaN.
std::int32_t trunc32(double v);

// n / 2 truncated toward zero (half(-475) is -237).
std::int32_t half32(std::int32_t n);

// 32-bit signed addition and subtraction that wrap around modulo 2^32.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b);
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b);

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The pet window's size in physical pixels: its logical size (a build
// setting) at `scale`.
Size pet_window_size(double scale);

// Where toggle_pet_panel puts the panel: the pet window's outer rectangle in
// physical pixels and the pet page's device pixel ratio.
struct PanelRequest {
  std::int32_t pet_x = 0;
  std::int32_t pet_y = 0;
  std::uint32_t pet_w = 0;
  std::uint32_t pet_h = 0;
  double scale = 1.0;
};

// The panel (its logical size is a build setting) centred horizontally on the
// pet, a gap of 8 logical pixels above it, or below it when its top would be
// negative. Nothing is clamped to a monitor; the arithmetic wraps like the
// 32-bit integers it is defined on, so absurd inputs give absurd but
// well-defined rectangles.
Rect panel_rect_beside_pet(const PanelRequest& request);

// The panel beside the pet, kept on `work_area` (physical pixels: the part of
// the pet's monitor that no dock or tray reserves). Where the rectangle of
// panel_rect_beside_pet lies wholly inside the area it is the answer as it
// stands. Otherwise the panel goes above the pet when it fits there, else
// below it when it fits there, its left edge clamped to the area's sides.
// Where it fits neither, it stands beside the pet, clear of it: a gap of 8
// logical pixels left or right of it, on the side with more room (the right
// on a tie), vertically centred on the pet and clamped to the area's top and
// bottom. Only where no side has room either does it go above or below, on
// the side with more room, clamped to the area over part of the pet. A panel
// larger than the area keeps its top and left edges (its title bar) on it.
// An empty area, or a panel without a size, leaves the rectangle as it is.
Rect panel_rect_on_work_area(const PanelRequest& request, Rect work_area);

// Where the pet window stays reachable. It stays where it is while at least
// half of its area lies on the monitors' full rectangles, so a place the user
// chose partly over an edge keeps most of the jellyfish in sight and under
// the pointer. Otherwise it moves whole onto the work area of the nearest
// monitor (the one nearest to the window's centre, the first of equals),
// each axis by as little as that takes; a window larger than that area keeps
// its top-left corner on it. Without a monitor, or for a window without an
// area, the rectangle stays as it is. The arithmetic is done in 64 bits, so
// rectangles at the 32-bit limits neither wrap nor overflow.
Rect pet_rect_on_monitors(Rect window, std::span<const MonitorArea> monitors);

// Whether at least half of the window's area lies on the monitors' full
// rectangles (overlapping monitors count once).
bool mostly_on_monitors(Rect window, std::span<const MonitorArea> monitors);

// The rectangle with its position and size kept within [low, high] (a size
// at least 1), for a window system whose coordinates are narrower than 32
// bits: a far-off place saturates at the limit instead of wrapping around.
Rect saturate_rect(Rect rect, std::int32_t low, std::int32_t high);

}  // namespace mivodesk_lib
