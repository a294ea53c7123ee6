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

#include "commands/arg_decode.h"

namespace {

using mivodesk_lib::ArgsBody;

constexpr std::string_view kCommand = "fuzz_command";
constexpr std::string_view kKey = "k";
constexpr std::string_view kErrorPrefix = "invalid args `k` for command `fuzz_command`: ";

template <typename T>
void check_outcome(const mivodesk_lib::Decoded<T>& decoded) {
  if (decoded.ok() != decoded.error.empty()) std::abort();
  if (!decoded.ok() && !decoded.error.starts_with(kErrorPrefix)) std::abort();
}

// An integer decoder accepts only a JSON integer that it reproduces exactly.
template <typename T>
void check_integer(const mivodesk_lib::Decoded<T>& decoded, const nlohmann::json* arg) {
  check_outcome(decoded);
  if (!decoded.ok()) return;
  if (arg == nullptr || !arg->is_number_integer()) std::abort();
  const bool same = arg->is_number_unsigned()
                        ? std::cmp_equal(*decoded.value, arg->get<std::uint64_t>())
                        : std::cmp_equal(*decoded.value, arg->get<std::int64_t>());
  if (!same) std::abort();
}

void check_body(const ArgsBody& body) {
  const nlohmann::json* arg = nullptr;
  if (body.json && body.json->is_object()) {
    auto it = body.json->find(kKey);
    if (it != body.json->end()) arg = &*it;
  }
  check_integer(mivodesk_lib::decode_i32(body, kCommand, kKey), arg);
  check_integer(mivodesk_lib::decode_u32(body, kCommand, kKey), arg);
  check_integer(mivodesk_lib::decode_u16(body, kCommand, kKey), arg);

  const auto f64 = mivodesk_lib::decode_f64(body, kCommand, kKey);
  check_outcome(f64);
  if (f64.ok() && (arg == nullptr || !arg->is_number() || *f64.value != arg->get<double>())) {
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
  check_body(ArgsBody{parsed});
  check_body(ArgsBody{nlohmann::json{{std::string(kKey), std::move(parsed)}}});
  return 0;
}
