#include "shell/window_service.h"

#include <functional>
#include <map>
#include <string>

#include <gtk/gtk.h>

#include "platform/window_geometry.h"
#include "platform/window_visibility.h"
#include "shell/window_registry.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;

json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle g{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &g);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model != nullptr ? json(model) : json(nullptr)},
          {"position", {{"x", g.x * scale}, {"y", g.y * scale}}},
          {"size", {{"width", g.width * scale}, {"height", g.height * scale}}},
          {"workArea",
           {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
            {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
          {"scaleFactor", static_cast<double>(scale)}};
}

GdkDisplay* display() { return gdk_display_get_default(); }

std::optional<int> int_arg(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<long long>();
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

bool window_state_has(GtkWindow* w, GdkWindowState bit) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  return gdk != nullptr && (gdk_window_get_state(gdk) & bit) != 0;
}

class WindowService final : public ShellService {
 public:
  bool call(const CallContext& ctx, const std::string& name, const json& args,
            Responder respond) override {
    if (name.rfind("window:", 0) != 0) return false;
    const std::string command = name.substr(7);

    // Commands that need no window.
    if (command == "available_monitors") {
      json list = json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display()); ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(display(), i)));
      }
      respond(Answer::value(list));
      return true;
    }
    if (command == "primary_monitor") {
      respond(Answer::value(monitor_json(gdk_display_get_primary_monitor(display()))));
      return true;
    }
    if (command == "monitor_from_point") {
      auto x = int_arg(args, "x");
      auto y = int_arg(args, "y");
      if (!x || !y) {
        respond(Answer::error("invalid args: x and y must be integers"));
        return true;
      }
      // Physical to logical with the first monitor's scale; X11 scales all alike.
      GdkMonitor* first = gdk_display_get_monitor(display(), 0);
      const int scale = first != nullptr ? gdk_monitor_get_scale_factor(first) : 1;
      respond(Answer::value(
          monitor_json(gdk_display_get_monitor_at_point(display(), *x / scale, *y / scale))));
      return true;
    }
    if (command == "cursor_position") {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display()));
      int x = 0;
      int y = 0;
      GdkScreen* screen = nullptr;
      gdk_device_get_position(pointer, &screen, &x, &y);
      GdkMonitor* m = gdk_display_get_monitor_at_point(display(), x, y);
      const int scale = m != nullptr ? gdk_monitor_get_scale_factor(m) : 1;
      respond(Answer::value({{"x", x * scale}, {"y", y * scale}}));
      return true;
    }
    if (command == "get_all_windows") {
      respond(Answer::value(window_registry().labels()));
      return true;
    }

    std::string label = ctx.window_label;
    if (auto it = args.find("label"); it != args.end() && it->is_string()) {
      label = it->get<std::string>();
    }
    GtkWindow* w = window_registry().window(label);
    if (w == nullptr) {
      respond(Answer::error("window not found: " + label));
      return true;
    }
    const auto handler = handlers().find(command);
    if (handler == handlers().end()) return false;
    respond(handler->second(w, args));
    return true;
  }

 private:
  using Handler = std::function<Answer(GtkWindow*, const json&)>;

  static const std::map<std::string, Handler>& handlers() {
    static const std::map<std::string, Handler> table = build();
    return table;
  }

  static Answer flag(bool v) { return Answer::value(v); }

  static std::map<std::string, Handler> build() {
    std::map<std::string, Handler> t;
    t["current_monitor"] = [](GtkWindow* w, const json&) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
      return Answer::value(gdk != nullptr
                               ? monitor_json(gdk_display_get_monitor_at_window(display(), gdk))
                               : nullptr);
    };
    t["outer_position"] = [](GtkWindow* w, const json&) {
      auto r = platform::outer_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"x", r->x}, {"y", r->y}});
    };
    t["inner_position"] = [](GtkWindow* w, const json&) {
      auto r = platform::inner_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"x", r->x}, {"y", r->y}});
    };
    t["outer_size"] = [](GtkWindow* w, const json&) {
      auto r = platform::outer_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"width", r->width}, {"height", r->height}});
    };
    t["inner_size"] = [](GtkWindow* w, const json&) {
      auto r = platform::inner_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"width", r->width}, {"height", r->height}});
    };
    t["scale_factor"] = [](GtkWindow* w, const json&) {
      return Answer::value(platform::window_dpi_scale(w));
    };
    t["title"] = [](GtkWindow* w, const json&) {
      const char* title = gtk_window_get_title(w);
      return Answer::value(title != nullptr ? title : "");
    };
    t["theme"] = [](GtkWindow*, const json&) {
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return Answer::value(dark ? "dark" : "light");
    };
    t["is_always_on_top"] = [](GtkWindow* w, const json&) {
      return flag(window_state_has(w, GDK_WINDOW_STATE_ABOVE));
    };
    t["is_closable"] = [](GtkWindow* w, const json&) { return flag(gtk_window_get_deletable(w)); };
    t["is_decorated"] = [](GtkWindow* w, const json&) { return flag(gtk_window_get_decorated(w)); };
    t["is_enabled"] = [](GtkWindow* w, const json&) {
      return flag(gtk_widget_get_sensitive(GTK_WIDGET(w)));
    };
    t["is_focused"] = [](GtkWindow* w, const json&) { return flag(gtk_window_is_active(w)); };
    t["is_fullscreen"] = [](GtkWindow* w, const json&) {
      return flag(window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN));
    };
    t["is_maximizable"] = [](GtkWindow*, const json&) { return flag(false); };
    t["is_minimizable"] = [](GtkWindow*, const json&) { return flag(false); };
    t["is_maximized"] = [](GtkWindow* w, const json&) { return flag(gtk_window_is_maximized(w)); };
    t["is_minimized"] = [](GtkWindow* w, const json&) {
      return flag(window_state_has(w, GDK_WINDOW_STATE_ICONIFIED));
    };
    t["is_resizable"] = [](GtkWindow* w, const json&) { return flag(!platform::is_fixed_size(w)); };
    t["is_visible"] = [](GtkWindow* w, const json&) {
      return flag(gtk_widget_get_visible(GTK_WIDGET(w)));
    };
    t["show"] = [](GtkWindow* w, const json&) {
      platform::show_window(w, platform::ShowFocus::kAsConfigured);
      return Answer::value(nullptr);
    };
    t["hide"] = [](GtkWindow* w, const json&) {
      platform::hide_window(w);
      return Answer::value(nullptr);
    };
    t["set_position"] = [](GtkWindow* w, const json& args) {
      auto x = int_arg(args, "x");
      auto y = int_arg(args, "y");
      auto r = platform::outer_rect(w);
      if (!x || !y) return Answer::error("invalid args: x and y must be integers");
      if (r) platform::set_window_rect(w, *x, *y, r->width, r->height);
      return Answer::value(nullptr);
    };
    t["set_size"] = [](GtkWindow* w, const json& args) {
      auto width = int_arg(args, "width");
      auto height = int_arg(args, "height");
      auto r = platform::outer_rect(w);
      if (!width || !height || *width <= 0 || *height <= 0) {
        return Answer::error("invalid args: width and height must be positive integers");
      }
      if (r) platform::set_window_rect(w, r->x, r->y, *width, *height);
      return Answer::value(nullptr);
    };
    t["start_dragging"] = [](GtkWindow* w, const json&) {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display()));
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      // The window manager moves the window from here until the button goes
      // up. A button already released would leave it moving the window with
      // no button held, until the next click.
      GdkModifierType state{};
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
      if (gdk != nullptr) gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &state);
      if ((state & GDK_BUTTON1_MASK) == 0) return Answer::value(nullptr);
      gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      return Answer::value(nullptr);
    };
    t["internal_toggle_maximize"] = [](GtkWindow* w, const json&) {
      if (platform::is_fixed_size(w)) {
        return Answer::value(nullptr);
      }
      if (gtk_window_is_maximized(w)) {
        gtk_window_unmaximize(w);
      } else {
        gtk_window_maximize(w);
      }
      return Answer::value(nullptr);
    };
    t["set_background_color"] = [](GtkWindow*, const json&) { return Answer::value(nullptr); };
    return t;
  }
};

}  // namespace

std::unique_ptr<ShellService> make_window_service() { return std::make_unique<WindowService>(); }

}  // namespace mivodesk_lib
