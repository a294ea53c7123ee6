/*
 * Tests the window argument readers by turning each result into one string: the numbers on
 * success, the error text on failure, so values and messages compare in one table. Position and
 * size cases cover missing keys, fractional, too large, string, null and zero values, and an array
 * in place of an object, and each error names the argument and the command. Label cases check the
 * fallback to the caller's own label.
 */
#include "services/window_args.h"

#include <string>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

using nlohmann::json;

// Formats a point as "x,y", so x -20 and y 30 give "-20,30"; a failed read yields its error text
// instead.
std::string point(const char* command, const json& args) {
  auto p = read_window_point(command, args);
  return p ? std::to_string(p->x) + "," + std::to_string(p->y) : p.error();
}

std::string size(const char* command, const json& args) {
  auto s = read_window_size(command, args);
  return s ? std::to_string(s->width) + "x" + std::to_string(s->height) : s.error();
}

// Reads under command window:show with "pet" as the label that stands when the arguments name
// none.
std::string label(const json& args) {
  auto l = read_window_label("window:show", args, "pet");
  return l ? *l : l.error();
}

// The window service's arguments fail as the native commands' do: the text
// names the argument and the command.
TEST(WindowArgs, ReadsPositionsAndSizesAsTheCommandsDo) {
  // Each row's reader runs while the array is built, so got already holds the result before any
  // check.
  const struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {point("window:set_position", {{"x", -20}, {"y", 30}, {"z", "q"}}), "-20,30"},
      {point("window:set_position", {{"y", 3}}),
       "invalid args `x` for command `window:set_position`: command window:set_position missing "
       "required key x"},
      {point("window:monitor_from_point", {{"x", 1}, {"y", 10.5}}),
       "invalid args `y` for command `window:monitor_from_point`: invalid type: floating point "
       "`10.5`, expected i32"},
      {point("window:set_position", {{"x", 2147483648LL}, {"y", 0}}),
       "invalid args `x` for command `window:set_position`: invalid value: integer `2147483648`, "
       "expected i32"},
      {point("window:set_position", {{"x", "5"}, {"y", 0}}),
       "invalid args `x` for command `window:set_position`: invalid type: string \"5\", expected "
       "i32"},
      {point("window:set_position", json::array()),
       "invalid args `x` for command `window:set_position`: command window:set_position missing "
       "required key x"},
      {size("window:set_size", {{"width", 380}, {"height", 520}}), "380x520"},
      {size("window:set_size", {{"width", 380}}),
       "invalid args `height` for command `window:set_size`: command window:set_size missing "
       "required key height"},
      {size("window:set_size", {{"width", 0}, {"height", 520}}),
       "invalid args `width` for command `window:set_size`: invalid value: integer `0`, expected "
       "a positive i32"},
      {size("window:set_size", {{"width", 380}, {"height", nullptr}}),
       "invalid args `height` for command `window:set_size`: invalid type: null, expected i32"},
  };
  // EXPECT_EQ does not stop the test, so every mismatching row is reported.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(WindowArgs, ALabelNamesTheWindowAndWithoutOneItIsTheCallersOwn) {
  EXPECT_EQ(label(json::object()), "pet");
  // A null label counts as absent and falls back to "pet", as the empty object does.
  EXPECT_EQ(label({{"label", nullptr}}), "pet");
  EXPECT_EQ(label({{"label", "panel"}}), "panel");
  EXPECT_EQ(label({{"label", 7}}),
            "invalid args `label` for command `window:show`: invalid type: number, expected a "
            "string");
}

}  // namespace
}  // namespace mivodesk_lib
