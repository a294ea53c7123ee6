/*
 * Decodes the compiled-in PNG icon bytes into a pixbuf through an in-memory stream.
 */
#include "shell/app_icon.h"

#include <gio/gio.h>

#include "config/app_config.h"

namespace mivodesk_lib {

GObjectPtr<GdkPixbuf> app_icon_image() {
  auto bytes = window_icon_png();
  // With no destroy function, the stream reads the bytes in place and never frees them.
  auto stream = adopt(g_memory_input_stream_new_from_data(
      bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  return adopt(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
}

}  // namespace mivodesk_lib
