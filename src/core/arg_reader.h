#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace mivodesk_lib {

// Reads the arguments of one call, native command or shell service alike.
// Every failure is a text of the form "invalid args `KEY` for command `NAME`:
// ..."; the texts are part of the command surface that the pages see, so they
// are fixed byte for byte. Keys the command does not name are never looked at,
// and a body that is JSON but not an object has no keys at all.
class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json& args)
      : command_(command), args_(args) {}

  // Integers: a JSON integer is accepted only when it fits the type; a number
  // written with a fraction or an exponent is a float and is refused, and so
  // is null. `f64` takes any JSON number.
  Result<std::int32_t> i32(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::uint16_t> u16(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<double> f64(std::string_view key) const;

  // A text; a null value counts as missing.
  Result<std::string> string(std::string_view key) const;

  // The value under `key` when it is there and not null; nullptr otherwise.
  // For arguments that may be left out.
  const nlohmann::json* optional(std::string_view key) const;

  // The failure of a present value that its command rejects, explained by `why`.
  Failure invalid(std::string_view key, std::string_view why) const;

 private:
  Result<const nlohmann::json*> required(std::string_view key, bool null_is_missing) const;
  Failure invalid_type(std::string_view key, const nlohmann::json& value,
                       std::string_view type_name) const;
  template <typename T>
  Result<T> integer(std::string_view key, std::string_view type_name) const;

  std::string command_;
  const nlohmann::json& args_;
};

// How an error text describes a JSON value that was of the wrong type, such as
// `string "abc"`, "floating point `10.5`", "boolean `true`", "null", "map".
std::string describe_json_value(const nlohmann::json& value);

// The shortest text that reads back as `v`, laid out as the error texts show
// floats: "10.0", "10.5", "0.001", "1e300", "1.5e-7".
std::string format_float_shortest(double v);

}  // namespace mivodesk_lib
