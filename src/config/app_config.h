#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace mivodesk_lib {

// The windows' labels: every part of the program finds a window by one of these.
inline constexpr std::string_view kPetWindowLabel = "pet";
inline constexpr std::string_view kPanelWindowLabel = "panel";

// One window of the configuration. Positions and sizes are logical pixels.
struct WindowConfig {
  std::string_view label;
  std::string_view url;  // page path served from the asset table
  int x;
  int y;
  int width;
  int height;
  bool resizable;
  bool visible;      // shown when created
  bool transparent;  // RGBA visual and a fully transparent web view background
  bool decorations;
  bool always_on_top;
  bool skip_taskbar;
  bool shadow;
  bool focus;  // takes focus when created
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::array<WindowConfig, 2> windows;  // created in this order
};

// The configuration compiled into the executable; nothing of it is read at run time.
const AppConfig& app_config();

// The pages' origin: one custom scheme with one fixed host.
inline constexpr std::string_view kAppScheme = "mivo";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "mivo://app";

// The 32 x 32 jellyfish (PNG bytes of icons/32x32.png), used as the default
// window icon and as the image of both tray icons.
std::span<const unsigned char> window_icon_png();

}  // namespace mivodesk_lib
