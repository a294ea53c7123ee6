/*
 * Turns a script message's JavaScript value into nlohmann JSON by a recursive walk. convert picks
 * a branch by the value's kind, number chooses the integer type a JSON reader would pick, text
 * copies strings out of the engine as bytes, and omitted decides which object properties drop out.
 * message_to_json starts the walk at depth 0.
 */
#include "shell/ipc_message.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "core/owned.h"

namespace mivodesk_lib {
namespace {

struct StrvFree {
  void operator()(char** list) const noexcept { g_strfreev(list); }
};

nlohmann::json number(double v) {
  if (!std::isfinite(v)) return nullptr;
  // As a JSON reader takes the number's text: unsigned when not negative,
  // signed when negative, floating point with a fraction or beyond 64 bits.
  if (v == std::trunc(v) && std::fabs(v) < 1e21) {
    // The bounds are exactly 2^64 and -2^63, so the casts stay in range. For example, 3.0 becomes
    // unsigned 3 and -2.0 becomes signed -2, while 2.5 and 1e20 (above 2^64) stay double.
    if (v >= 0 && v < 18446744073709551616.0) return static_cast<std::uint64_t>(v);
    if (v < 0 && v >= -9223372036854775808.0) return static_cast<std::int64_t>(v);
  }
  return v;
}

std::string text(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // The length comes from the GBytes, so embedded NUL characters are kept; empty bytes with no
  // data give an empty string.
  return std::string(data != nullptr ? data : "", size);
}

// Whether JSON.stringify leaves the value out of an object.
bool omitted(JSCValue* value) {
  return jsc_value_is_undefined(value) || jsc_value_is_function(value);
}

bool convert(JSCValue* value, int depth, nlohmann::json& out) {
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value) || jsc_value_is_function(value)) {
    out = nullptr;
  } else if (jsc_value_is_boolean(value)) {
    out = static_cast<bool>(jsc_value_to_boolean(value));
  } else if (jsc_value_is_number(value)) {
    out = number(jsc_value_to_double(value));
  } else if (jsc_value_is_string(value)) {
    out = text(value);
  } else if (depth >= kMaxMessageDepth) {
    return false;
  } else if (jsc_value_is_array(value)) {
    out = nlohmann::json::array();
    auto length = adopt(jsc_value_object_get_property(value, "length"));
    // Each index is read as a property, so holes in a sparse array come back undefined and become
    // null.
    const auto count = static_cast<guint>(jsc_value_to_double(length.get()));
    for (guint i = 0; i < count; ++i) {
      auto item = adopt(jsc_value_object_get_property_at_index(value, i));
      nlohmann::json converted;
      if (!convert(item.get(), depth + 1, converted)) return false;
      out.push_back(std::move(converted));
    }
  } else if (jsc_value_is_object(value)) {
    out = nlohmann::json::object();
    std::unique_ptr<char*, StrvFree> names(jsc_value_object_enumerate_properties(value));
    for (char** name = names.get(); name != nullptr && *name != nullptr; ++name) {
      auto item = adopt(jsc_value_object_get_property(value, *name));
      if (omitted(item.get())) continue;
      nlohmann::json converted;
      if (!convert(item.get(), depth + 1, converted)) return false;
      out[*name] = std::move(converted);
    }
  } else {
    out = nullptr;
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> message_to_json(JSCValue* value) {
  nlohmann::json out;
  // A too-deep message gives nullopt, never a partial result.
  if (!convert(value, 0, out)) return std::nullopt;
  return out;
}

}  // namespace mivodesk_lib
