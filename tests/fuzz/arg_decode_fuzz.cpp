// Command arguments as a page may send them: any JSON text. Every decoder must
// answer either a value that the JSON really holds or an error text in the
// commands' form, and never crash or read out of bounds.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/arg_reader.h"

namespace {

using mivodesk_lib::ArgReader;
using mivodesk_lib::Result;

constexpr std::string_view kCommand = "fuzz_command";
constexpr std::string_view kKey = "k";
constexpr std::string_view kErrorPrefix = "invalid args `k` for command `fuzz_command`: ";

template <typename T>
void check_outcome(const Result<T>& decoded) {
  if (!decoded.ok() && !decoded.error().starts_with(kErrorPrefix)) std::abort();
}

// An integer decoder accepts only a JSON integer that it reproduces exactly.
template <typename T>
void check_integer(const Result<T>& decoded, const nlohmann::json* arg) {
  check_outcome(decoded);
  if (!decoded.ok()) return;
  if (arg == nullptr || !arg->is_number_integer()) std::abort();
  const bool same = arg->is_number_unsigned() ? std::cmp_equal(*decoded, arg->get<std::uint64_t>())
                                              : std::cmp_equal(*decoded, arg->get<std::int64_t>());
  if (!same) std::abort();
}

void check_body(const nlohmann::json& body) {
  const nlohmann::json* arg = nullptr;
  if (body.is_object()) {
    auto it = body.find(kKey);
    if (it != body.end()) arg = &*it;
  }
  const ArgReader reader(kCommand, body);
  check_integer(reader.i32(kKey), arg);
  check_integer(reader.u32(kKey), arg);
  check_integer(reader.u16(kKey), arg);

  const auto f64 = reader.f64(kKey);
  check_outcome(f64);
  if (f64.ok() && (arg == nullptr || !arg->is_number() || *f64 != arg->get<double>())) {
    std::abort();
  }
  // A text is accepted only as the very string the JSON holds.
  const auto text = reader.string(kKey);
  check_outcome(text);
  if (text.ok() && (arg == nullptr || !arg->is_string() || *text != arg->get<std::string>())) {
    std::abort();
  }
  if (arg != nullptr) {
    (void)mivodesk_lib::describe_json_value(*arg);
    // The shortest text of a float must read back as the same float.
    if (arg->is_number_float() && std::isfinite(arg->get<double>())) {
      const double v = arg->get<double>();
      const std::string text = mivodesk_lib::format_float_shortest(v);
      if (std::strtod(text.c_str(), nullptr) != v) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return 0;
  // The input as the whole argument object, and as the value of the one key.
  check_body(parsed);
  check_body(nlohmann::json{{std::string(kKey), std::move(parsed)}});
  return 0;
}
