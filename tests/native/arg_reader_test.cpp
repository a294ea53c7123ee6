/*
 * Checks the argument reader against exact expected texts. Each table row parses a JSON body,
 * decodes one key with the getter the row names, and compares either "ok " plus the value or the
 * whole error text. Every error shares one shape: a prefix naming the key and the command, then a
 * reason. Any change of wording therefore fails here. The remaining tests cover integers built as
 * signed in code, the string and optional getters, invalid(), and the texts format_float_shortest
 * gives.
 */
#include "core/arg_reader.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

// Chooses which getter decode calls; the f64 getter sits beside the integer ones because its
// result renders through the same lambda.
enum class Kind { kI32, kU32, kU16, kF64 };

// One decode as a comparable text: "ok VALUE" or the error text itself.
std::string decode(Kind kind, const nlohmann::json& body, const std::string& command,
                   const std::string& key) {
  // std::to_string prints a double with six decimals, which is why the f64 rows expect "ok
  // 2.000000" rather than the shortest float text; the generic lambda serves each getter's result
  // type.
  auto render = [](const auto& d) { return d.ok() ? "ok " + std::to_string(*d) : d.error(); };
  const ArgReader args(command, body);
  switch (kind) {
    case Kind::kI32:
      return render(args.i32(key));
    case Kind::kU32:
      return render(args.u32(key));
    case Kind::kU16:
      return render(args.u16(key));
    case Kind::kF64:
      return render(args.f64(key));
  }
  // Not reached for the four enumerators; it keeps every path of the function returning a value.
  return {};
}

// One table row; the body is parsed when the test runs, so a malformed JSON text here would throw
// from nlohmann::json::parse instead of failing an expectation.
struct Case {
  const char* body;  // JSON text
  Kind kind;
  const char* command;
  const char* key;
  // Either "ok " followed by the value as decode renders it, or the complete error text, compared
  // character for character.
  const char* expected;
};

const Case kCases[] = {
    // Accepted values, at the edges of each range.
    {R"({"x":5})", Kind::kI32, "move_pet_window", "x", "ok 5"},
    {R"({"x":-2147483648})", Kind::kI32, "move_pet_window", "x", "ok -2147483648"},
    {R"({"x":2147483647})", Kind::kI32, "move_pet_window", "x", "ok 2147483647"},
    {R"({"petW":0})", Kind::kU32, "toggle_pet_panel", "petW", "ok 0"},
    {R"({"petW":4294967295})", Kind::kU32, "toggle_pet_panel", "petW", "ok 4294967295"},
    {R"({"port":65535})", Kind::kU16, "check_local_server", "port", "ok 65535"},
    {R"({"scale":2})", Kind::kF64, "toggle_pet_panel", "scale", "ok 2.000000"},
    {R"({"scale":-3})", Kind::kF64, "toggle_pet_panel", "scale", "ok -3.000000"},
    {R"({"scale":1.25})", Kind::kF64, "toggle_pet_panel", "scale", "ok 1.250000"},
    // Unknown keys are ignored.
    {R"({"x":1,"y":2,"z":"q"})", Kind::kI32, "move_pet_window", "y", "ok 2"},

    // Integers out of range.
    {R"({"x":2147483648})", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: invalid value: integer `2147483648`, "
     "expected i32"},
    {R"({"x":-2147483649})", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: invalid value: integer `-2147483649`, "
     "expected i32"},
    {R"({"petW":-1})", Kind::kU32, "toggle_pet_panel", "petW",
     "invalid args `petW` for command `toggle_pet_panel`: invalid value: integer `-1`, expected "
     "u32"},
    {R"({"petH":4294967296})", Kind::kU32, "toggle_pet_panel", "petH",
     "invalid args `petH` for command `toggle_pet_panel`: invalid value: integer `4294967296`, "
     "expected u32"},
    {R"({"port":70000})", Kind::kU16, "check_local_server", "port",
     "invalid args `port` for command `check_local_server`: invalid value: integer `70000`, "
     "expected u16"},

    // Wrong JSON types, null included; a fraction or exponent makes a float.
    {R"({"x":10.5})", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: invalid type: floating point `10.5`, "
     "expected i32"},
    {R"({"x":10.0})", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: invalid type: floating point `10.0`, "
     "expected i32"},
    {R"({"x":1e3})", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: invalid type: floating point `1000.0`, "
     "expected i32"},
    {R"({"port":"18789"})", Kind::kU16, "check_local_server", "port",
     "invalid args `port` for command `check_local_server`: invalid type: string \"18789\", "
     "expected u16"},
    {R"({"x":"a\"b\\c\n\u0001"})", Kind::kI32, "cmd", "x",
     "invalid args `x` for command `cmd`: invalid type: string \"a\\\"b\\\\c\\n\\u{1}\", "
     "expected i32"},
    {R"({"x":true})", Kind::kI32, "cmd", "x",
     "invalid args `x` for command `cmd`: invalid type: boolean `true`, expected i32"},
    {R"({"x":null})", Kind::kI32, "cmd", "x",
     "invalid args `x` for command `cmd`: invalid type: null, expected i32"},
    {R"({"x":{"a":1}})", Kind::kI32, "cmd", "x",
     "invalid args `x` for command `cmd`: invalid type: map, expected i32"},
    {R"({"x":[1]})", Kind::kI32, "cmd", "x",
     "invalid args `x` for command `cmd`: invalid type: sequence, expected i32"},
    {R"({"scale":"1.5"})", Kind::kF64, "toggle_pet_panel", "scale",
     "invalid args `scale` for command `toggle_pet_panel`: invalid type: string \"1.5\", "
     "expected f64"},
    {R"({"scale":null})", Kind::kF64, "toggle_pet_panel", "scale",
     "invalid args `scale` for command `toggle_pet_panel`: invalid type: null, expected f64"},

    // Missing keys: absent, differently capitalised, or a body that is no object.
    {"{}", Kind::kU16, "check_local_server", "port",
     "invalid args `port` for command `check_local_server`: command check_local_server missing "
     "required key port"},
    {R"({"X":1})", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: command move_pet_window missing required "
     "key x"},
    {"[1,2]", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: command move_pet_window missing required "
     "key x"},
    {"null", Kind::kF64, "toggle_pet_panel", "scale",
     "invalid args `scale` for command `toggle_pet_panel`: command toggle_pet_panel missing "
     "required key scale"},
    {R"("x")", Kind::kI32, "move_pet_window", "x",
     "invalid args `x` for command `move_pet_window`: command move_pet_window missing required "
     "key x"},

};

// Parsing uses exceptions, so only the decoded result can make a row fail; the streamed body and
// key name the failing row.
TEST(ArgReader, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decode(c.kind, nlohmann::json::parse(c.body), c.command, c.key), c.expected)
        << "body " << c.body << ", key " << c.key;
  }
}

// Values built in code rather than parsed store positive numbers as signed.
TEST(ArgReader, AcceptsSignedStorageOfPositiveIntegers) {
  // Brace-initialised from std::int64_t, these values are stored as signed integers, whereas
  // nlohmann parses a non-negative JSON integer as unsigned; the u16 getter must range-check both
  // kinds, so 18789 passes and 70000 is refused with the same text a parsed value gets.
  const nlohmann::json body{{"port", std::int64_t{18789}}, {"big", std::int64_t{70000}}};
  EXPECT_EQ(decode(Kind::kU16, body, "c", "port"), "ok 18789");
  EXPECT_EQ(decode(Kind::kU16, body, "c", "big"),
            "invalid args `big` for command `c`: invalid value: integer `70000`, expected u16");
}

// The shell services read their arguments with the same reader: a request id
// out of range reads as a command's integer does.
TEST(ArgReader, ServiceArguments) {
  // One body feeds several getters: rid is negative for a u32, count is a number where a string is
  // wanted, none is null and list is an array.
  const auto body =
      nlohmann::json::parse(R"({"rid":-1,"name":"a.json","count":5,"none":null,"list":[]})");
  const ArgReader args("store:load", body);
  // A negative integer for an unsigned getter is refused by value, not by type, so the text quotes
  // -1.
  EXPECT_EQ(
      args.u32("rid").error(),
      "invalid args `rid` for command `store:load`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(*args.string("name"), "a.json");
  // The string getter's type error says only "number", without quoting the value as the integer
  // getters do.
  EXPECT_EQ(args.string("count").error(),
            "invalid args `count` for command `store:load`: invalid type: number, expected a "
            "string");
  // For a text, null is as good as absent; so it is for the arguments a command may omit.
  EXPECT_EQ(args.string("none").error(),
            "invalid args `none` for command `store:load`: command store:load missing required "
            "key none");
  // optional() returns nullptr for both a null value and a missing key, and a pointer to any other
  // value whatever its type.
  EXPECT_EQ(args.optional("none"), nullptr);
  EXPECT_EQ(args.optional("absent"), nullptr);
  ASSERT_NE(args.optional("list"), nullptr);
  EXPECT_TRUE(args.optional("list")->is_array());
  // invalid() puts the same key-and-command prefix before a reason the caller supplies, and its
  // text member holds the result.
  EXPECT_EQ(args.invalid("list", "expected a map").text,
            "invalid args `list` for command `store:load`: expected a map");
}

// The expected texts use the fewest digits that read back as the same double, keep ".0" on
// integral values and on signed zero, and switch to exponent form below 1e-5 and from 1e16 up. For
// example, 0.00001 stays positional while 0.000001 becomes "1e-6", and 1e15 prints in full while
// 1e16 becomes "1e16". 418.00000000000006 needs all 17 significant digits.
TEST(ArgReader, FloatTexts) {
  const std::pair<double, const char*> cases[] = {
      {10.5, "10.5"},
      {10.0, "10.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {1e300, "1e300"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {418.00000000000006, "418.00000000000006"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_float_shortest(v), text) << v;
}

}  // namespace
}  // namespace mivodesk_lib
