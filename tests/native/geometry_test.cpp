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

TEST(Geometry, PanelKeptOnTheWorkArea) {
  struct Case {
    const char* what;
    PanelRequest request;
    Rect area;
    Rect rect;
  };
  constexpr Rect kLaptop{0, 0, 1280, 800};
  constexpr Rect kLarge{0, 0, 2560, 1600};
  const Case cases[] = {
      // The pet's first place on common laptop screens: no room above or
      // below, more above, so the panel ends where the pet begins.
      {"default 1280x800", {560, 520, 160, 200, 1}, kLaptop, {450, 0, 380, 520}},
      {"default 1366x768", {603, 488, 160, 200, 1}, {0, 0, 1366, 768}, {493, 0, 380, 520}},
      {"default 2560x1600 @2", {1120, 1040, 320, 400, 2}, kLarge, {900, 0, 760, 1040}},
      {"default 2732x1536 @2", {1206, 976, 320, 400, 2}, {0, 0, 2732, 1536}, {986, 0, 760, 1040}},
      // The plain placement's own examples on a large screen: those inside it
      // stay exact, the others move left to 0 or up onto it.
      {"example 1", {100, 600, 160, 200, 1}, kLarge, {0, 72, 380, 520}},
      {"example 2", {100, 300, 160, 200, 1}, kLarge, {0, 508, 380, 520}},
      {"example 3", {100, 528, 160, 200, 1}, kLarge, {0, 0, 380, 520}},
      {"example 3 less one", {100, 527, 160, 200, 1}, kLarge, {0, 735, 380, 520}},
      {"example 4", {1000, 800, 200, 250, 1.25}, kLarge, {863, 140, 475, 650}},
      {"example 5", {500, 700, 176, 220, 1.1}, kLarge, {379, 120, 418, 572}},
      {"example 6", {300, 900, 280, 350, 1.75}, kLarge, {108, 0, 665, 910}},
      // The pet at each edge and corner of a laptop screen.
      {"top left", {0, 0, 160, 200, 1}, kLaptop, {0, 208, 380, 520}},
      {"top", {560, 0, 160, 200, 1}, kLaptop, {450, 208, 380, 520}},
      {"top right", {1120, 0, 160, 200, 1}, kLaptop, {900, 208, 380, 520}},
      {"left, even room", {0, 300, 160, 200, 1}, kLaptop, {0, 0, 380, 520}},
      {"right", {1120, 300, 160, 200, 1}, kLaptop, {900, 0, 380, 520}},
      {"bottom left", {0, 600, 160, 200, 1}, kLaptop, {0, 72, 380, 520}},
      {"bottom", {560, 600, 160, 200, 1}, kLaptop, {450, 72, 380, 520}},
      {"bottom right", {1120, 600, 160, 200, 1}, kLaptop, {900, 72, 380, 520}},
      {"middle, more room below", {560, 270, 160, 200, 1}, kLaptop, {450, 280, 380, 520}},
      {"top right @2", {2240, 0, 320, 400, 2}, kLarge, {1800, 416, 760, 1040}},
      {"bottom left @2", {0, 1200, 320, 400, 2}, kLarge, {0, 144, 760, 1040}},
      {"middle @2", {1120, 540, 320, 400, 2}, kLarge, {900, 560, 760, 1040}},
      // A tray's strut along the bottom, and a bar along the top.
      {"middle over a tray", {560, 270, 160, 200, 1}, {0, 0, 1280, 768}, {450, 248, 380, 520}},
      {"low over a tray", {560, 568, 160, 200, 1}, {0, 0, 1280, 768}, {450, 40, 380, 520}},
      {"under a top bar", {100, 540, 160, 200, 1}, {0, 30, 1280, 770}, {0, 30, 380, 520}},
      // A second monitor right of the first; a pet left far off every screen.
      {"second monitor", {1280, 880, 160, 200, 1}, {1280, 0, 1920, 1080}, {1280, 352, 380, 520}},
      {"off the screen", {-500, 3000, 160, 200, 1}, kLaptop, {0, 280, 380, 520}},
      // A panel taller than the screen keeps its title bar on it.
      {"taller than the screen", {480, 240, 320, 400, 2}, kLaptop, {260, 0, 760, 1040}},
      // Nothing to keep it on, or nothing to keep.
      {"empty area", {100, 600, 160, 200, 1}, {0, 0, 0, 0}, {-10, 72, 380, 520}},
      {"negative scale", {100, 600, 160, 200, -1}, kLaptop, {370, 1128, -380, -520}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_rect_on_work_area(c.request, c.area), c.rect) << c.what;
  }
}

}  // namespace
}  // namespace mivodesk_lib
