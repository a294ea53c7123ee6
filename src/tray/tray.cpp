#include "tray/tray.h"

#include <memory>
#include <vector>

#include <unistd.h>

#include <gtk/gtk.h>

#include "commands/tray_actions.h"
#include "core/fatal.h"
#include "core/owned.h"
#include "platform/window_class.h"
#include "shell/app_icon.h"

// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed tray icon, the one
// that reports left clicks on X11 (StatusNotifier indicators report none).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace mivodesk_lib {
namespace {

// The icons and the menu live until the process ends.
struct TrayObjects {
  std::vector<GObjectPtr<GtkStatusIcon>> icons;
  GObjectPtr<GtkWidget> menu;
  Host* host = nullptr;
};

TrayObjects& tray() {
  static TrayObjects objects;
  return objects;
}

TrayButton button_of(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY:
      return TrayButton::kLeft;
    case GDK_BUTTON_MIDDLE:
      return TrayButton::kMiddle;
    default:
      return TrayButton::kRight;
  }
}

void on_menu_item(GtkMenuItem* item, gpointer) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "mivo-item-id"));
  if (id != nullptr && tray().host != nullptr) handle_tray_menu_event(*tray().host, id);
}

gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer) {
  if (tray().host == nullptr) return FALSE;
  const TrayButton button = button_of(event->button);
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
    handle_tray_icon_event(*tray().host, TrayIconEvent::kDoubleClick, button);
    return TRUE;
  }
  handle_tray_icon_event(*tray().host, TrayIconEvent::kClick, button);
  // The menu opens on a press of the left button as of the right one.
  if (event->type == GDK_BUTTON_PRESS && button != TrayButton::kMiddle) {
    gtk_menu_popup(GTK_MENU(tray().menu.get()), nullptr, nullptr, gtk_status_icon_position_menu,
                   icon, event->button, event->time);
  }
  return TRUE;
}

// The item's floating reference is sunk here, so an item that never reaches
// the menu (an error on the way) is freed with its pointer.
GObjectPtr<GtkWidget> menu_item(const char* id, const char* text) {
  auto item = sink(gtk_menu_item_new_with_label(text));
  if (!item) return nullptr;
  g_object_set_data(G_OBJECT(item.get()), "mivo-item-id", const_cast<char*>(id));
  g_signal_connect(item.get(), "activate", G_CALLBACK(on_menu_item), nullptr);
  gtk_widget_show(item.get());
  return item;
}

// An icon's name is the class name of its embedded window. GTK's own setter
// hides, unrealizes and shows that window again when it already exists, which
// it always does once the icon is built; with a tray host present, GDK then
// reports a failed assertion on stderr (a thaw of updates that were never
// frozen). The class hint is set on the existing window instead, and again
// whenever the icon is (re-)embedded, should a new tray host take it.
void on_embedded_changed(GtkStatusIcon* icon, GParamSpec*, gpointer) {
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(icon), "mivo-icon-name"));
  if (name != nullptr) platform::set_window_class(gtk_status_icon_get_x11_window_id(icon), name);
}

void name_icon(GtkStatusIcon* icon, const std::string& name) {
  g_object_set_data_full(G_OBJECT(icon), "mivo-icon-name", g_strdup(name.c_str()), g_free);
  on_embedded_changed(icon, nullptr, nullptr);
  g_signal_connect(icon, "notify::embedded", G_CALLBACK(on_embedded_changed), nullptr);
}

}  // namespace

Result<void> create_declared_tray_icon() {
  auto image = app_icon_image();
  if (!image) return Failure{"the tray icon image cannot be decoded"};
  auto icon = adopt(gtk_status_icon_new_from_pixbuf(image.get()));
  if (!icon) return Failure{"the tray icon cannot be created"};
  name_icon(icon.get(), "main");
  gtk_status_icon_set_title(icon.get(), "");
  gtk_status_icon_set_visible(icon.get(), TRUE);
  tray().icons.push_back(std::move(icon));
  return {};
}

Result<void> setup_tray(Host& host) {
  auto quit = menu_item("quit", "退出");
  if (!quit) return Failure{"the tray menu item quit cannot be created"};
  auto show = menu_item("show", "显示宠物");
  if (!show) return Failure{"the tray menu item show cannot be created"};
  auto menu = sink(gtk_menu_new());
  if (!menu) return Failure{"the tray menu cannot be created"};
  gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), show.get());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), quit.get());

  auto image = app_icon_image();
  // Without the default window icon there is nothing to show; this is fatal.
  if (!image) exit_with_failure("mivo: the default window icon is missing");
  auto icon = adopt(gtk_status_icon_new_from_pixbuf(image.get()));
  if (!icon) return Failure{"the tray icon cannot be created"};
  // The working icon's id differs from "main": the process id and a counter.
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(tray().icons.size());
  name_icon(icon.get(), id);
  g_signal_connect(icon.get(), "button-press-event", G_CALLBACK(on_button), nullptr);
  g_signal_connect(icon.get(), "button-release-event", G_CALLBACK(on_button), nullptr);
  gtk_status_icon_set_visible(icon.get(), TRUE);

  tray().menu = std::move(menu);
  tray().host = &host;
  tray().icons.push_back(std::move(icon));
  return {};
}

}  // namespace mivodesk_lib

G_GNUC_END_IGNORE_DEPRECATIONS
