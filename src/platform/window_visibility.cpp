#include "platform/window_visibility.h"

namespace mivodesk_lib::platform {

void show_window(GtkWindow* window, ShowFocus focus) {
  if (window == nullptr || gtk_widget_get_visible(GTK_WIDGET(window))) return;
  if (focus == ShowFocus::kAsConfigured) {
    gtk_widget_show(GTK_WIDGET(window));
    return;
  }
  // The window keeps its own focus-on-map setting for the next configured show.
  const gboolean focus_on_map = gtk_window_get_focus_on_map(window);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_set_focus_on_map(window, focus_on_map);
}

void hide_window(GtkWindow* window) {
  if (window != nullptr) gtk_widget_hide(GTK_WIDGET(window));
}

}  // namespace mivodesk_lib::platform
