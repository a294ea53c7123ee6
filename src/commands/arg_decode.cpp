/*
 * Decodes one named argument of a page call into an i32, u32, u16 or f64, or yields the fixed
 * error text that the page gets instead. Each decoder first asks find_argument for the key, which
 * writes the missing-key or bytes-payload text. The integer decoders then range-check through
 * decode_integer; decode_f64 takes any number. Wrong types are described by describe_json_value,
 * which relies on quote_string for strings and format_float_shortest for floats.
 */
#include "commands/arg_decode.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace mivodesk_lib {
namespace {

// Every error text opens with this, e.g. "invalid args `port` for command `check_local_server`: ",
// and the specific reason follows.
std::string prefix(std::string_view command, std::string_view key) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  return text;
}

// Finds the argument or builds the error text for its absence. A body that is
// JSON but not an object has no keys at all, so it reads as a missing key.
const nlohmann::json* find_argument(const ArgsBody& body, std::string_view command,
                                    std::string_view key, std::string& error) {
  // No JSON means a raw bytes payload. The command name appears twice in this text, once in the
  // prefix and once in the reason.
  if (!body.json) {
    error = prefix(command, key);
    error += "command ";
    error += command;
    error += " expected a value for key ";
    error += key;
    error += " but the IPC call used a bytes payload";
    return nullptr;
  }
  const nlohmann::json& args = *body.json;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  error = prefix(command, key);
  error += "command ";
  error += command;
  error += " missing required key ";
  error += key;
  return nullptr;
}

std::string invalid_type(std::string_view command, std::string_view key,
                         const nlohmann::json& value, std::string_view type_name) {
  std::string text = prefix(command, key);
  text += "invalid type: ";
  text += describe_json_value(value);
  text += ", expected ";
  text += type_name;
  return text;
}

// N is std::uint64_t or std::int64_t, so std::to_string prints the exact value; 70000 for a u16
// gives "invalid value: integer `70000`, expected u16".
template <typename N>
std::string invalid_integer(std::string_view command, std::string_view key, N n,
                            std::string_view type_name) {
  std::string text = prefix(command, key);
  text += "invalid value: integer `";
  text += std::to_string(n);
  text += "`, expected ";
  text += type_name;
  return text;
}

template <typename T>
Decoded<T> decode_integer(const ArgsBody& body, std::string_view command, std::string_view key,
                          std::string_view type_name) {
  Decoded<T> out;
  const nlohmann::json* value = find_argument(body, command, key, out.error);
  if (value == nullptr) return out;
  // The parser stores non-negative integers as unsigned and negative ones as
  // signed; values built in code may use either, so both are range-checked.
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    // For T = std::int32_t the limit is 2147483647, so an unsigned 3000000000 becomes an
    // invalid-value error rather than a wrapped number.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      out.value = static_cast<T>(n);
    } else {
      out.error = invalid_integer(command, key, n, type_name);
    }
  } else if (value->is_number_integer()) {
    auto n = value->get<std::int64_t>();
    // The `n < 0` test keeps a negative n out of the unsigned cast. For u32, -5 already fails the
    // first test, since min() is 0. For i32, -5 passes both tests.
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (n < 0 || static_cast<std::uint64_t>(n) <=
                      static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      out.value = static_cast<T>(n);
    } else {
      out.error = invalid_integer(command, key, n, type_name);
    }
  } else {
    // Floats, strings, booleans, null, arrays and objects all land here; 10.5 for an i32 gives
    // "invalid type: floating point `10.5`, expected i32".
    out.error = invalid_type(command, key, *value, type_name);
  }
  return out;
}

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
      if (next >= 0x80 && next <= 0x9f) {
        code = next;
        // Skips the continuation byte, which the code now stands for. A 0xC2 followed by anything
        // else is copied, and the next byte is handled on its own turn.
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

Decoded<std::int32_t> decode_i32(const ArgsBody& body, std::string_view command,
                                 std::string_view key) {
  return decode_integer<std::int32_t>(body, command, key, "i32");
}

Decoded<std::uint32_t> decode_u32(const ArgsBody& body, std::string_view command,
                                  std::string_view key) {
  return decode_integer<std::uint32_t>(body, command, key, "u32");
}

Decoded<std::uint16_t> decode_u16(const ArgsBody& body, std::string_view command,
                                  std::string_view key) {
  return decode_integer<std::uint16_t>(body, command, key, "u16");
}

Decoded<double> decode_f64(const ArgsBody& body, std::string_view command, std::string_view key) {
  Decoded<double> out;
  const nlohmann::json* value = find_argument(body, command, key, out.error);
  if (value == nullptr) return out;
  // is_number is true for integers as well, so an argument of 10 decodes as 10.0.
  if (value->is_number()) {
    out.value = value->get<double>();
  } else {
    out.error = invalid_type(command, key, *value, "f64");
  }
  return out;
}

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    // A discarded value is described exactly like null.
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
  // signbit also catches -0.0, so it prints as "-0.0".
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  if (v == 0.0) return out + "0.0";

  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back as v; 10.5 gives
  // "1.05e+01".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double in scientific form
  std::string sci(buf, end);
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  // atoi reads a signed exponent such as "+01" or "-07".
  int exp10 = std::atoi(sci.c_str() + e_pos + 1);
  // v = 0.digits × 10^point, with point the count of digits before the decimal point.
  const int length = static_cast<int>(digits.size());
  // Worked cases: 10.5 has digits "105" and point 2, giving "10.5". 10.0 has digits "1", point 2
  // and k 1, giving "10.0". 0.001 has point -2, giving "0.001". 1.5e-7 has point -6, which falls
  // to the last branch and gives "1.5e-7".
  const int point = exp10 + 1;
  const int k = point - length;  // v = digits × 10^k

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
