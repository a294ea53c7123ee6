/*
 * Turns a window command's JSON arguments into a point, a size or a target label, reading each
 * value through the shared argument reader so that failures carry that reader's error text.
 */
#include "services/window_args.h"

#include "core/arg_reader.h"

namespace mivodesk_lib {
namespace {

// Accepts only values above 0, so a width of 0 or -5 yields the reader's invalid-value error
// naming that key.
Result<std::int32_t> positive(const ArgReader& args, std::string_view key) {
  MIVO_TRY(value, args.i32(key));
  if (*value > 0) return *value;
  return args.invalid(
      key, "invalid value: integer `" + std::to_string(*value) + "`, expected a positive i32");
}

}  // namespace

Result<WindowPoint> read_window_point(std::string_view command, const nlohmann::json& args) {
  const ArgReader reader(command, args);
  MIVO_TRY(x, reader.i32("x"));
  MIVO_TRY(y, reader.i32("y"));
  return WindowPoint{*x, *y};
}

Result<WindowSize> read_window_size(std::string_view command, const nlohmann::json& args) {
  const ArgReader reader(command, args);
  MIVO_TRY(width, positive(reader, "width"));
  MIVO_TRY(height, positive(reader, "height"));
  return WindowSize{*width, *height};
}

Result<std::string> read_window_label(std::string_view command, const nlohmann::json& args,
                                      const std::string& caller) {
  const ArgReader reader(command, args);
  // An absent or null label means the calling page's own window.
  if (reader.optional("label") == nullptr) return caller;
  return reader.string("label");
}

}  // namespace mivodesk_lib
