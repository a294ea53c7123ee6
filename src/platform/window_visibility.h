#pragma once

#include <gtk/gtk.h>

namespace mivodesk_lib::platform {

// Whether showing a window may give it the keyboard focus.
enum class ShowFocus {
  kWithout,       // never: the tray and the native commands show without focus
  kAsConfigured,  // as the window was created to (a page's own window:show)
};

// Maps the window if it is hidden; a visible window is left as it is. Does
// nothing for a null window.
void show_window(GtkWindow* window, ShowFocus focus);

// Unmaps the window; does nothing for a null window.
void hide_window(GtkWindow* window);

}  // namespace mivodesk_lib::platform
