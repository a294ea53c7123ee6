/*
 * Builds one NUL-terminated copy of the name, uses it for both class-hint fields and flushes, so
 * the hint reaches the X server at once.
 */
#include "platform/window_class.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <vector>

namespace mivodesk_lib::platform {

void set_window_class(std::uint32_t xid, const std::string& name) {
  if (xid == 0) return;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  // XSetClassHint takes writable strings; it only reads them.
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  XClassHint hint{text.data(), text.data()};
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // The 32-bit id is widened to Xlib's Window type.
  XSetClassHint(xdisplay, static_cast<Window>(xid), &hint);
  XFlush(xdisplay);
}

}  // namespace mivodesk_lib::platform
