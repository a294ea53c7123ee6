/*
 * Reads typed arguments out of a command's JSON arguments and turns every mismatch into a Failure
 * whose text names the key, the command and the problem. required and optional find a key;
 * integer, f64 and string check the type, and integer also checks the target type's range. invalid
 * and invalid_type build the messages, describing the value found with describe_json_value.
 * Arguments that are not a JSON object behave as if every key were missing.
 */
#include "core/arg_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace mivodesk_lib {
namespace {

// Writes `s` in double quotes with the escapes of a debug-printed string:
// quote, backslash and control characters are escaped, everything else stays.
std::string quote_string(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    unsigned code = 0;
    if (c < 0x20 || c == 0x7f) {
      code = c;
    } else if (c == 0xc2 && i + 1 < s.size()) {
      // U+0080..U+009F, the C1 controls, are two bytes: 0xC2 0x80..0x9F.
      auto next = static_cast<unsigned char>(s[i + 1]);
      // The second byte is consumed only when it is in range. So 0xC2 0xA0 gets no escape, and
      // both of its bytes are copied in turn.
      if (next >= 0x80 && next <= 0x9f) {
        code = next;
        ++i;
      }
    }
    if (code != 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", code);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

// For key "port" of command "probe" with reason R, the text reads: invalid args `port` for command
// `probe`: R.
Failure ArgReader::invalid(std::string_view key, std::string_view why) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += why;
  return Failure{std::move(text)};
}

Failure ArgReader::invalid_type(std::string_view key, const nlohmann::json& value,
                                std::string_view type_name) const {
  return invalid(
      key, "invalid type: " + describe_json_value(value) + ", expected " + std::string(type_name));
}

// A key that is present with null reads as absent, and so does any key when the arguments are not
// an object.
const nlohmann::json* ArgReader::optional(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

// null_is_missing decides whether a present null counts as missing. string passes true and the
// numeric readers pass false, so a null number is reported as a wrong type rather than as a
// missing key.
Result<const nlohmann::json*> ArgReader::required(std::string_view key,
                                                  bool null_is_missing) const {
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end() && !(null_is_missing && it->is_null())) return &*it;
  }
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

template <typename T>
Result<T> ArgReader::integer(std::string_view key, std::string_view type_name) const {
  MIVO_TRY(found, required(key, false));
  const nlohmann::json& value = **found;
  const auto out_of_range = [&](auto n) {
    return invalid(key, "invalid value: integer `" + std::to_string(n) + "`, expected " +
                            std::string(type_name));
  };
  // The parser stores non-negative integers as unsigned and negative ones as
  // signed; values built in code may use either, so both are range-checked.
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    // T's maximum always fits in uint64, so this single bound decides. For u16, a value of 70000
    // gets the out-of-range text with integer `70000`.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
    return out_of_range(n);
  }
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    // The lower bound is compared as int64, and a non-negative value is compared as unsigned
    // against the maximum. For i32, -5 passes; for u32, -1 fails the first test because the
    // minimum is 0.
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (n < 0 || static_cast<std::uint64_t>(n) <=
                      static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return static_cast<T>(n);
    }
    return out_of_range(n);
  }
  // Floats, strings, booleans and every other non-integer end here. For example, 1.5 read as i32
  // gives: invalid type: floating point `1.5`, expected i32.
  return invalid_type(key, value, type_name);
}

Result<std::int32_t> ArgReader::i32(std::string_view key) const {
  return integer<std::int32_t>(key, "i32");
}

Result<std::uint32_t> ArgReader::u32(std::string_view key) const {
  return integer<std::uint32_t>(key, "u32");
}

Result<std::uint16_t> ArgReader::u16(std::string_view key) const {
  return integer<std::uint16_t>(key, "u16");
}

Result<std::uint64_t> ArgReader::u64(std::string_view key) const {
  return integer<std::uint64_t>(key, "u64");
}

Result<double> ArgReader::f64(std::string_view key) const {
  MIVO_TRY(found, required(key, false));
  if ((*found)->is_number()) return (*found)->get<double>();
  return invalid_type(key, **found, "f64");
}

Result<std::string> ArgReader::string(std::string_view key) const {
  MIVO_TRY(found, required(key, true));
  if ((*found)->is_string()) return (*found)->get<std::string>();
  return invalid(key,
                 std::string("invalid type: ") + (*found)->type_name() + ", expected a string");
}

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + format_float_shortest(value.get<double>()) + "`";
    case Type::string:
      return "string " + quote_string(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
  }
  return "null";
}

std::string format_float_shortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  // Both zeros end here, and -0.0 keeps its sign, printing as -0.0.
  if (v == 0.0) return out + "0.0";

  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back to the same double;
  // 1234.5 comes out as 1.2345e+03.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double in scientific form
  std::string sci(buf, end);
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exp10 = std::atoi(sci.c_str() + e_pos + 1);
  // v = 0.digits × 10^point, with point the count of digits before the decimal point.
  const int length = static_cast<int>(digits.size());
  const int point = exp10 + 1;
  const int k = point - length;  // v = digits × 10^k

  // Worked cases: 100 gives digits 1, point 3 and k 2, and prints 100.0. 1234.5 gives point 4 and
  // prints 1234.5. 0.001 gives point -2 and prints 0.001. 1e16 and 1e-6 fall to the last branch
  // and print 1e16 and 1e-6, with the exponent unsigned and unpadded.
  if (k >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace mivodesk_lib
