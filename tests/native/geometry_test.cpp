#include "commands/geometry.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace mivodesk_lib {

// A failed comparison names the rectangle, not its bytes.
static void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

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
      // below, as much room left as right, so the panel stands right of the
      // pet, as low as the screen lets it.
      {"default 1280x800", {560, 520, 160, 200, 1}, kLaptop, {728, 280, 380, 520}},
      {"default 1366x768", {603, 488, 160, 200, 1}, {0, 0, 1366, 768}, {771, 248, 380, 520}},
      {"default 2560x1600 @2", {1120, 1040, 320, 400, 2}, kLarge, {1456, 560, 760, 1040}},
      {"default 2732x1536 @2",
       {1206, 976, 320, 400, 2},
       {0, 0, 2732, 1536},
       {1542, 496, 760, 1040}},
      // The plain placement's own examples on a large screen: those inside it
      // stay exact, the others move right to 0, and the last, too tall for
      // either, stands beside the pet.
      {"example 1", {100, 600, 160, 200, 1}, kLarge, {0, 72, 380, 520}},
      {"example 2", {100, 300, 160, 200, 1}, kLarge, {0, 508, 380, 520}},
      {"example 3", {100, 528, 160, 200, 1}, kLarge, {0, 0, 380, 520}},
      {"example 3 less one", {100, 527, 160, 200, 1}, kLarge, {0, 735, 380, 520}},
      {"example 4", {1000, 800, 200, 250, 1.25}, kLarge, {863, 140, 475, 650}},
      {"example 5", {500, 700, 176, 220, 1.1}, kLarge, {379, 120, 418, 572}},
      {"example 6", {300, 900, 280, 350, 1.75}, kLarge, {594, 620, 665, 910}},
      // The pet at each edge and corner of a laptop screen.
      {"top left", {0, 0, 160, 200, 1}, kLaptop, {0, 208, 380, 520}},
      {"top", {560, 0, 160, 200, 1}, kLaptop, {450, 208, 380, 520}},
      {"top right", {1120, 0, 160, 200, 1}, kLaptop, {900, 208, 380, 520}},
      {"left", {0, 300, 160, 200, 1}, kLaptop, {168, 140, 380, 520}},
      {"right", {1120, 300, 160, 200, 1}, kLaptop, {732, 140, 380, 520}},
      {"bottom left", {0, 600, 160, 200, 1}, kLaptop, {0, 72, 380, 520}},
      {"bottom", {560, 600, 160, 200, 1}, kLaptop, {450, 72, 380, 520}},
      {"bottom right", {1120, 600, 160, 200, 1}, kLaptop, {900, 72, 380, 520}},
      {"middle", {560, 270, 160, 200, 1}, kLaptop, {728, 110, 380, 520}},
      {"top right @2", {2240, 0, 320, 400, 2}, kLarge, {1800, 416, 760, 1040}},
      {"bottom left @2", {0, 1200, 320, 400, 2}, kLarge, {0, 144, 760, 1040}},
      {"middle @2", {1120, 540, 320, 400, 2}, kLarge, {1456, 220, 760, 1040}},
      // A tray's strut along the bottom, and a bar along the top.
      {"middle over a tray", {560, 270, 160, 200, 1}, {0, 0, 1280, 768}, {728, 110, 380, 520}},
      {"low over a tray", {560, 568, 160, 200, 1}, {0, 0, 1280, 768}, {450, 40, 380, 520}},
      {"under a top bar", {100, 540, 160, 200, 1}, {0, 30, 1280, 770}, {268, 280, 380, 520}},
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

// Where the panel fits neither above nor below the pet it stands beside it,
// on the side with more room, so that the pet stays in sight and the next
// click on it reaches the pet and not the panel.
TEST(Geometry, PanelBesideThePetWhereNeitherAboveNorBelowFits) {
  struct Case {
    const char* what;
    PanelRequest request;
    Rect area;
    Rect rect;
    bool clear_of_the_pet = true;
  };
  constexpr Rect k1280{0, 0, 1280, 800};
  constexpr Rect k2560{0, 0, 2560, 1600};
  constexpr Rect k1366{0, 0, 1366, 768};
  constexpr Rect k1920{0, 0, 1920, 1080};
  // A 1280 x 800 monitor at +1920+280, right of a 1920 x 1080 one at +0+0.
  constexpr Rect kSecond{1920, 280, 1280, 800};
  const Case cases[] = {
      // The four edges and the centre of a laptop screen; above and below
      // are kept where they fit.
      {"1280x800 left", {0, 300, 160, 200, 1}, k1280, {168, 140, 380, 520}},
      {"1280x800 right", {1120, 300, 160, 200, 1}, k1280, {732, 140, 380, 520}},
      {"1280x800 top", {560, 0, 160, 200, 1}, k1280, {450, 208, 380, 520}},
      {"1280x800 bottom", {560, 600, 160, 200, 1}, k1280, {450, 72, 380, 520}},
      {"1280x800 centre, even room", {560, 300, 160, 200, 1}, k1280, {728, 140, 380, 520}},
      {"1280x800 by the right edge", {1092, 404, 160, 200, 1}, k1280, {704, 244, 380, 520}},
      // Centred on the pet, then moved onto the screen.
      {"1280x800 high on the left", {0, 100, 160, 200, 1}, k1280, {168, 0, 380, 520}},
      {"1280x800 low on the left", {0, 500, 160, 200, 1}, k1280, {168, 280, 380, 520}},
      {"1280x800 over a tray", {0, 500, 160, 200, 1}, {0, 0, 1280, 768}, {168, 248, 380, 520}},
      // The same at scale 2, where the gap is 16.
      {"2560x1600 @2 left", {0, 600, 320, 400, 2}, k2560, {336, 280, 760, 1040}},
      {"2560x1600 @2 right", {2240, 600, 320, 400, 2}, k2560, {1464, 280, 760, 1040}},
      {"2560x1600 @2 top", {1120, 0, 320, 400, 2}, k2560, {900, 416, 760, 1040}},
      {"2560x1600 @2 bottom", {1120, 1200, 320, 400, 2}, k2560, {900, 144, 760, 1040}},
      {"2560x1600 @2 centre", {1120, 600, 320, 400, 2}, k2560, {1456, 280, 760, 1040}},
      {"1366x768 left", {0, 284, 160, 200, 1}, k1366, {168, 124, 380, 520}},
      {"1366x768 right", {1206, 284, 160, 200, 1}, k1366, {818, 124, 380, 520}},
      {"1366x768 top", {603, 0, 160, 200, 1}, k1366, {493, 208, 380, 520}},
      {"1366x768 bottom", {603, 568, 160, 200, 1}, k1366, {493, 40, 380, 520}},
      {"1366x768 centre", {603, 284, 160, 200, 1}, k1366, {771, 124, 380, 520}},
      {"1920x1080 left", {0, 440, 160, 200, 1}, k1920, {168, 280, 380, 520}},
      {"1920x1080 right", {1760, 440, 160, 200, 1}, k1920, {1372, 280, 380, 520}},
      {"1920x1080 top", {880, 0, 160, 200, 1}, k1920, {770, 208, 380, 520}},
      {"1920x1080 bottom", {880, 880, 160, 200, 1}, k1920, {770, 352, 380, 520}},
      // Two monitors: only the pet's own monitor counts.
      {"second monitor by its right edge",
       {3016, 567, 160, 200, 1},
       kSecond,
       {2628, 407, 380, 520}},
      {"second monitor at its left edge", {1920, 580, 160, 200, 1}, kSecond, {2088, 420, 380, 520}},
      // A small screen with room on one side only.
      {"800x600 near the left", {100, 200, 160, 200, 1}, {0, 0, 800, 600}, {268, 40, 380, 520}},
      // No side fits either: as much room above as below, so above, moved
      // onto the screen over part of the pet.
      {"800x600 no side fits",
       {320, 200, 160, 200, 1},
       {0, 0, 800, 600},
       {210, 0, 380, 520},
       false},
      {"1280x800 @2 no side fits", {480, 240, 320, 400, 2}, k1280, {260, 0, 760, 1040}, false},
  };
  for (const Case& c : cases) {
    const Rect got = panel_rect_on_work_area(c.request, c.area);
    EXPECT_EQ(got, c.rect) << c.what;
    if (!c.clear_of_the_pet) continue;
    const PanelRequest& r = c.request;
    const bool apart =
        got.x + got.width <= r.pet_x || r.pet_x + static_cast<std::int32_t>(r.pet_w) <= got.x ||
        got.y + got.height <= r.pet_y || r.pet_y + static_cast<std::int32_t>(r.pet_h) <= got.y;
    EXPECT_TRUE(apart) << c.what << ": the panel covers the pet";
    EXPECT_TRUE(got.x >= c.area.x && got.y >= c.area.y &&
                got.x + got.width <= c.area.x + c.area.width &&
                got.y + got.height <= c.area.y + c.area.height)
        << c.what << ": the panel leaves the work area";
  }
}

// Where the pet window is kept: as it is while half of it or more lies on the
// monitors, else whole on the work area of the monitor nearest its centre.
TEST(Geometry, PetKeptOnTheMonitors) {
  struct Case {
    const char* what;
    Rect window;
    std::vector<MonitorArea> monitors;
    Rect placed;
  };
  // A laptop screen with a 32-pixel tray along its bottom.
  const MonitorArea laptop{{0, 0, 1280, 800}, {0, 0, 1280, 768}};
  const MonitorArea wide{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
  // Right of `wide`, with a gap of 100 pixels between them.
  const MonitorArea apart{{2020, 0, 1280, 800}, {2020, 0, 1280, 800}};
  // Right of `wide`, their bottom edges level: nothing above it.
  const MonitorArea lower{{1920, 280, 1280, 800}, {1920, 280, 1280, 800}};
  const Case cases[] = {
      {"on the screen", {560, 520, 160, 200}, {laptop}, {560, 520, 160, 200}},
      {"in the tray's strip, mostly visible", {500, 650, 160, 200}, {laptop}, {500, 650, 160, 200}},
      {"half over the right edge", {1200, 300, 160, 200}, {laptop}, {1200, 300, 160, 200}},
      {"half over the top edge", {500, -100, 160, 200}, {laptop}, {500, -100, 160, 200}},
      {"a pixel more than half over the right edge",
       {1201, 300, 160, 200},
       {laptop},
       {1120, 300, 160, 200}},
      {"a pixel more than half over the left edge",
       {-81, 300, 160, 200},
       {laptop},
       {0, 300, 160, 200}},
      {"the sliver a window manager leaves",
       {1264, 780, 160, 200},
       {laptop},
       {1120, 568, 160, 200}},
      {"far off, down and right", {5000, 5000, 160, 200}, {laptop}, {1120, 568, 160, 200}},
      {"far off, up and left", {-5000, -5000, 160, 200}, {laptop}, {0, 0, 160, 200}},
      {"the largest place", {kMax, kMax, 160, 200}, {laptop}, {1120, 568, 160, 200}},
      {"the smallest place", {kMin, kMin, 160, 200}, {laptop}, {0, 0, 160, 200}},
      {"the largest size", {kMax, kMax, kMax, kMax}, {laptop}, {0, 0, kMax, kMax}},
      {"the extremes mixed", {kMax, kMin, 160, 200}, {laptop}, {1120, 0, 160, 200}},
      {"larger than the monitor", {-5000, -5000, 2000, 1000}, {laptop}, {0, 0, 2000, 1000}},
      {"under a top bar",
       {-5000, -5000, 160, 200},
       {{{0, 0, 1280, 800}, {0, 30, 1280, 770}}},
       {0, 30, 160, 200}},
      {"a monitor whose work area is unknown",
       {5000, 5000, 160, 200},
       {{{0, 0, 1280, 800}, {0, 0, 0, 0}}},
       {1120, 600, 160, 200}},
      // Two monitors with a gap between them: a window mostly in the gap goes
      // to the monitor nearer its centre.
      {"in the gap, nearer the second",
       {1900, 300, 160, 200},
       {wide, apart},
       {2020, 300, 160, 200}},
      {"in the gap, nearer the first", {1860, 300, 160, 200}, {wide, apart}, {1760, 300, 160, 200}},
      // Two monitors side by side: a window across both counts what lies on
      // either, though neither holds half of it.
      {"across two monitors", {1860, 200, 160, 200}, {wide, lower}, {1860, 200, 160, 200}},
      {"above the lower monitor", {2500, 0, 160, 200}, {wide, lower}, {2500, 280, 160, 200}},
      {"far off, nearest the second", {5000, 5000, 160, 200}, {wide, lower}, {3040, 880, 160, 200}},
      {"far off, nearest the first", {-5000, 500, 160, 200}, {wide, lower}, {0, 500, 160, 200}},
      // A mirrored pair covers the window once.
      {"half on a mirrored pair", {1200, 300, 160, 200}, {laptop, laptop}, {1200, 300, 160, 200}},
      {"a quarter on a mirrored pair",
       {1240, 300, 160, 200},
       {laptop, laptop},
       {1120, 300, 160, 200}},
      // Nothing to keep it on, or nothing to keep.
      {"no monitor", {5000, 5000, 160, 200}, {}, {5000, 5000, 160, 200}},
      {"no size", {5000, 5000, 0, 0}, {laptop}, {5000, 5000, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pet_rect_on_monitors(c.window, c.monitors), c.placed) << c.what;
  }
}

TEST(Geometry, SaturateRect) {
  EXPECT_EQ(saturate_rect({kMax, kMin, kMax, 0}, -32768, 32767), (Rect{32767, -32768, 32767, 1}));
  EXPECT_EQ(saturate_rect({100, -100, 160, -5}, -32768, 32767), (Rect{100, -100, 160, 1}));
  EXPECT_EQ(saturate_rect({-40000, 40000, 200, 250}, -32768, 32767),
            (Rect{-32768, 32767, 200, 250}));
}

}  // namespace
}  // namespace mivodesk_lib
