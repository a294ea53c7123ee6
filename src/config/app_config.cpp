/*
 * Builds the compiled-in description of the application and its two windows once, and gives every
 * caller that same object. The pet window starts shown, transparent and fixed in size. The panel
 * starts hidden, opaque and resizable.
 */
#include "config/app_config.h"

#include "config/build_settings.h"

namespace mivodesk_lib {

const AppConfig& app_config() {
  // A function-local static is built on the first call, with its initialisation guarded by the
  // language, and it lives until exit, so the returned reference never dangles.
  static const AppConfig config{
      .product_name = build_settings::kProductName,
      .version = build_settings::kVersion,
      .identifier = build_settings::kIdentifier,
      .windows = {{
          {.label = kPetWindowLabel,
           .url = "/",
           .x = 100,
           .y = 100,
           .width = build_settings::kPetWindowWidth,
           .height = build_settings::kPetWindowHeight,
           .resizable = false,
           .visible = true,
           .transparent = true,
           .decorations = false,
           .always_on_top = true,
           .skip_taskbar = true,
           .shadow = false,
           .focus = true},
          {.label = kPanelWindowLabel,
           .url = "/panel",
           .x = 100,
           .y = 100,
           .width = build_settings::kPanelWindowWidth,
           .height = build_settings::kPanelWindowHeight,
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

}  // namespace mivodesk_lib
