#include "config/app_config.h"

namespace mivodesk_lib {

const AppConfig& app_config() {
  static const AppConfig config{
      .product_name = "mivo",
      .version = "0.1.0",
      .identifier = "im.mivo.desktop",
      .windows = {{
          {.label = "pet",
           .url = "/",
           .x = 100,
           .y = 100,
           .width = 160,
           .height = 200,
           .resizable = false,
           .visible = true,
           .transparent = true,
           .decorations = false,
           .always_on_top = true,
           .skip_taskbar = true,
           .shadow = false,
           .focus = true},
          {.label = "panel",
           .url = "/panel",
           .x = 100,
           .y = 100,
           .width = 380,
           .height = 520,
           .resizable = true,
           .visible = false,
           .transparent = false,
           .decorations = false,
           .always_on_top = true,
           .skip_taskbar = true,
           .shadow = true,
           .focus = true},
      }},
  };
  return config;
}

const PackageInfo& package_info() {
  static const PackageInfo info{.name = "mivo",
                                .version = "0.1.0",
                                .description = "mivo desktop pet",
                                .internal_name = "mivodesk"};
  return info;
}

}  // namespace mivodesk_lib
