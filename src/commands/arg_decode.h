#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/answer.h"

namespace mivodesk_lib {

// The outcome of decoding one command argument: the value, or the exact error
// text that the page receives. The texts are part of the command surface that
// the pages see, so they are fixed byte for byte.
template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string error;

  bool ok() const { return value.has_value(); }
};

// Each decoder looks `key` up in the call's argument object. A JSON integer is
// accepted only when it fits the type; a number written with a fraction or an
// exponent is a float and is refused by the integer types. `decode_f64` takes
// any JSON number. Keys the command does not name are never looked at.
Decoded<std::int32_t> decode_i32(const ArgsBody& body, std::string_view command,
                                 std::string_view key);
Decoded<std::uint32_t> decode_u32(const ArgsBody& body, std::string_view command,
                                  std::string_view key);
Decoded<std::uint16_t> decode_u16(const ArgsBody& body, std::string_view command,
                                  std::string_view key);
Decoded<double> decode_f64(const ArgsBody& body, std::string_view command, std::string_view key);

// How an error text describes a JSON value that was of the wrong type, such as
// `string "abc"`, "floating point `10.5`", "boolean `true`", "null", "map".
std::string describe_json_value(const nlohmann::json& value);

// The shortest text that reads back as `v`, laid out as the error texts show
// floats: "10.0", "10.5", "0.001", "1e300", "1.5e-7".
std::string format_float_shortest(double v);

}  // namespace mivodesk_lib
