#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace mivodesk_lib {

// The arguments of the window service's commands, read with the one argument
// reader so that a page sees the same error texts as from the native commands.

// `x` and `y`, physical pixels.
struct WindowPoint {
  std::int32_t x;
  std::int32_t y;
};
Result<WindowPoint> read_window_point(std::string_view command, const nlohmann::json& args);

// `width` and `height`, physical pixels, each above 0.
struct WindowSize {
  std::int32_t width;
  std::int32_t height;
};
Result<WindowSize> read_window_size(std::string_view command, const nlohmann::json& args);

// The window a command is for: the one its `label` names, or when it names
// none (or null) the calling page's own.
Result<std::string> read_window_label(std::string_view command, const nlohmann::json& args,
                                      const std::string& caller);

}  // namespace mivodesk_lib
