#include "commands/geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Geometry, Trunc32) {
  const std::pair<double, std::int32_t> cases[] = {
      {418.00000000000006, 418}, {8.8, 8},      {-1.9, -1},        {-0.5, 0}, {2147483647.9, kMax},
      {-2147483648.9, kMin},     {1e300, kMax}, {-INFINITY, kMin}, {NAN, 0},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(trunc32(v), want) << v;
}

TEST(Geometry, HalfTruncatesTowardZero) {
  EXPECT_EQ(half32(475), 237);
  EXPECT_EQ(half32(-475), -237);
  EXPECT_EQ(half32(kMin), kMin / 2);
}

TEST(Geometry, PetWindowSize) {
  struct Case {
    double scale;
    Size size;
  };
  const Case cases[] = {
      {96 / 96.0, {160, 200}},
      {120 / 96.0, {200, 250}},
      {144 / 96.0, {240, 300}},
      {168 / 96.0, {280, 350}},
      {106 / 96.0, {176, 220}},  // truncated, not rounded
      {0.0, {0, 0}},
      {NAN, {0, 0}},
      {1e12, {kMax, kMax}},
      {-1e12, {kMin, kMin}},
  };
  for (const Case& c : cases) EXPECT_EQ(pet_window_size(c.scale), c.size) << c.scale;
}

TEST(Geometry, PanelBesidePet) {
  struct Case {
    PanelRequest request;
    Rect rect;
  };
  const Case cases[] = {
      {{100, 600, 160, 200, 1}, {-10, 72, 380, 520}},
      {{100, 300, 160, 200, 1}, {-10, 508, 380, 520}},
      {{100, 528, 160, 200, 1}, {-10, 0, 380, 520}},  // top exactly 0 stays above
      {{100, 527, 160, 200, 1}, {-10, 735, 380, 520}},
      {{1000, 800, 200, 250, 1.25}, {863, 140, 475, 650}},  // half of 475 is 237
      {{500, 700, 176, 220, 1.1}, {379, 120, 418, 572}},
      {{300, 900, 280, 350, 1.75}, {108, 1264, 665, 910}},
      // Sizes above 2^31 - 1 count as negative, and sums wrap instead of overflowing.
      {{0, 600, 4294967295u, 200, 1}, {-190, 72, 380, 520}},
      {{100, 300, 160, 4294967295u, 1}, {-10, 307, 380, 520}},
      {{kMax, 600, 400, 200, 1}, {kMin + 9, 72, 380, 520}},
      {{0, kMin, 160, 200, 1}, {-110, kMax - 527, 380, 520}},
  };
  for (const Case& c : cases) {
    const PanelRequest& r = c.request;
    EXPECT_EQ(panel_rect_beside_pet(r), c.rect)
        << r.pet_x << "," << r.pet_y << " " << r.pet_w << "x" << r.pet_h << " @" << r.scale;
  }
}

}  // namespace
}  // namespace mivodesk_lib
