/*
 * Answers the "window:" commands sent by pages, and gives back false for any other name so another
 * service can take it. Monitor, cursor and window-list queries answer at once. Every other command
 * first resolves a label, by default the calling page's own window, through the window registry.
 * It then runs the matching entry of a handler table built once on first use. Positions and sizes
 * from GDK are logical pixels and are multiplied by the monitor's integer scale, so the page sees
 * physical pixels. Each handled command calls `respond` exactly once.
 */
#include "shell/window_service.h"

#include <functional>
#include <map>
#include <string>

#include <gtk/gtk.h>

#include "platform/window_geometry.h"
#include "platform/window_visibility.h"
#include "services/window_args.h"
#include "shell/window_registry.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;

// A null monitor answers JSON null. A 1920x1080 logical monitor at scale 2 reports position and
// size as 3840x2160, with the work area scaled the same way. The name is the model string, or null
// when GDK has none.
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

// An unrealized window has no GDK window and so reports false for every state bit.
bool window_state_has(GtkWindow* w, GdkWindowState bit) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  return gdk != nullptr && (gdk_window_get_state(gdk) & bit) != 0;
}

class WindowService final : public ShellService {
 public:
  bool call(const CallContext& ctx, const std::string& name, const json& args,
            Responder respond) override {
    // rfind at position 0 is a prefix test. The substr(7) call strips the seven characters of
    // "window:".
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
      auto point = read_window_point(name, args);
      if (!point) {
        respond(std::move(point).failure());
        return true;
      }
      // Physical to logical with the first monitor's scale; X11 scales all alike.
      GdkMonitor* first = gdk_display_get_monitor(display(), 0);
      // A display with no monitors divides by 1. A point at (3840, 1000) on a scale-2 display is
      // looked up at logical (1920, 500).
      const int scale = first != nullptr ? gdk_monitor_get_scale_factor(first) : 1;
      respond(Answer::value(monitor_json(
          gdk_display_get_monitor_at_point(display(), point->x / scale, point->y / scale))));
      return true;
    }
    if (command == "cursor_position") {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display()));
      int x = 0;
      int y = 0;
      GdkScreen* screen = nullptr;
      // GDK gives a logical position, and it is scaled by the monitor under it. A pointer that is
      // off every monitor uses scale 1.
      gdk_device_get_position(pointer, &screen, &x, &y);
      GdkMonitor* m = gdk_display_get_monitor_at_point(display(), x, y);
      const int scale = m != nullptr ? gdk_monitor_get_scale_factor(m) : 1;
      respond(Answer::value({{"x", x * scale}, {"y", y * scale}}));
      return true;
    }
    if (command == "get_all_windows") {
      // Only windows that have not been destroyed are listed.
      respond(Answer::value(window_registry().labels()));
      return true;
    }

    auto label = read_window_label(name, args, ctx.window_label);
    if (!label) {
      respond(std::move(label).failure());
      return true;
    }
    GtkWindow* w = window_registry().window(*label);
    // A label that was registered but whose window has since been destroyed also ends here,
    // because the registry has cleared it.
    if (w == nullptr) {
      respond(Answer::error("window not found: " + *label));
      return true;
    }
    const auto handler = handlers().find(command);
    // An unknown command gives back false only after its label has been read and its window found.
    // A bad label or a missing window is answered as an error first.
    if (handler == handlers().end()) return false;
    respond(handler->second(name, w, args));
    return true;
  }

 private:
  // A handler takes the command's full name, for its argument errors.
  using Handler = std::function<Answer(const std::string&, GtkWindow*, const json&)>;

  // The function-local static is built on the first call and never changed, so every call shares
  // one table.
  static const std::map<std::string, Handler>& handlers() {
    static const std::map<std::string, Handler> table = build();
    return table;
  }

  // Wraps a boolean query result as a value answer.
  static Answer flag(bool v) { return Answer::value(v); }

  static std::map<std::string, Handler> build() {
    std::map<std::string, Handler> t;
    t["current_monitor"] = [](const std::string&, GtkWindow* w, const json&) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
      return Answer::value(gdk != nullptr
                               ? monitor_json(gdk_display_get_monitor_at_window(display(), gdk))
                               : nullptr);
    };
    // The outer rectangle includes any frame, and the inner one covers only the client area. Both
    // fail when the window is not realized.
    t["outer_position"] = [](const std::string&, GtkWindow* w, const json&) {
      auto r = platform::outer_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"x", r->x}, {"y", r->y}});
    };
    t["inner_position"] = [](const std::string&, GtkWindow* w, const json&) {
      auto r = platform::inner_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"x", r->x}, {"y", r->y}});
    };
    t["outer_size"] = [](const std::string&, GtkWindow* w, const json&) {
      auto r = platform::outer_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"width", r->width}, {"height", r->height}});
    };
    t["inner_size"] = [](const std::string&, GtkWindow* w, const json&) {
      auto r = platform::inner_rect(w);
      if (!r) return Answer::error("the window has no native window");
      return Answer::value({{"width", r->width}, {"height", r->height}});
    };
    t["scale_factor"] = [](const std::string&, GtkWindow* w, const json&) {
      return Answer::value(platform::window_dpi_scale(w));
    };
    t["title"] = [](const std::string&, GtkWindow* w, const json&) {
      const char* title = gtk_window_get_title(w);
      return Answer::value(title != nullptr ? title : "");
    };
    // The theme follows the global GTK dark-theme preference, not the given window.
    t["theme"] = [](const std::string&, GtkWindow*, const json&) {
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return Answer::value(dark ? "dark" : "light");
    };
    t["is_always_on_top"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(window_state_has(w, GDK_WINDOW_STATE_ABOVE));
    };
    t["is_closable"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(gtk_window_get_deletable(w));
    };
    t["is_decorated"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(gtk_window_get_decorated(w));
    };
    t["is_enabled"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(gtk_widget_get_sensitive(GTK_WIDGET(w)));
    };
    t["is_focused"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(gtk_window_is_active(w));
    };
    t["is_fullscreen"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN));
    };
    // These two always answer false, whatever the window.
    t["is_maximizable"] = [](const std::string&, GtkWindow*, const json&) { return flag(false); };
    t["is_minimizable"] = [](const std::string&, GtkWindow*, const json&) { return flag(false); };
    t["is_maximized"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(gtk_window_is_maximized(w));
    };
    t["is_minimized"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(window_state_has(w, GDK_WINDOW_STATE_ICONIFIED));
    };
    t["is_resizable"] = [](const std::string&, GtkWindow* w, const json&) {
      // A window is reported resizable exactly when the platform layer does not consider it
      // fixed-size.
      return flag(!platform::is_fixed_size(w));
    };
    t["is_visible"] = [](const std::string&, GtkWindow* w, const json&) {
      return flag(gtk_widget_get_visible(GTK_WIDGET(w)));
    };
    t["show"] = [](const std::string&, GtkWindow* w, const json&) {
      platform::show_window(w, platform::ShowFocus::kAsConfigured);
      return Answer::value(nullptr);
    };
    t["hide"] = [](const std::string&, GtkWindow* w, const json&) {
      platform::hide_window(w);
      return Answer::value(nullptr);
    };
    // The new point is applied with the current outer size kept. A window with no native window is
    // left where it is, yet the call still answers null.
    t["set_position"] = [](const std::string& name, GtkWindow* w, const json& args) -> Answer {
      MIVO_TRY(to, read_window_point(name, args));
      if (auto r = platform::outer_rect(w)) {
        platform::set_window_rect(w, to->x, to->y, r->width, r->height);
      }
      return Answer::value(nullptr);
    };
    // The top-left corner stays at the current outer position, and only the width and height
    // change. As with set_position, an unrealized window is silently left alone.
    t["set_size"] = [](const std::string& name, GtkWindow* w, const json& args) -> Answer {
      MIVO_TRY(size, read_window_size(name, args));
      if (auto r = platform::outer_rect(w)) {
        platform::set_window_rect(w, r->x, r->y, size->width, size->height);
      }
      return Answer::value(nullptr);
    };
    t["start_dragging"] = [](const std::string&, GtkWindow* w, const json&) {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display()));
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      // The window manager moves the window from here until the button goes
      // up. A button already released would leave it moving the window with
      // no button held, until the next click.
      GdkModifierType state{};
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
      // Without a native window, `state` stays empty, so no drag starts.
      if (gdk != nullptr) gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &state);
      if ((state & GDK_BUTTON1_MASK) == 0) return Answer::value(nullptr);
      gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      return Answer::value(nullptr);
    };
    t["internal_toggle_maximize"] = [](const std::string&, GtkWindow* w, const json&) {
      // A fixed-size window ignores the toggle and answers null rather than an error.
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
    // Accepted so that callers succeed, but the window is not touched.
    t["set_background_color"] = [](const std::string&, GtkWindow*, const json&) {
      return Answer::value(nullptr);
    };
    return t;
  }
};

}  // namespace

// Each call builds a separate service. All of them share the one static handler table.
std::unique_ptr<ShellService> make_window_service() { return std::make_unique<WindowService>(); }

}  // namespace mivodesk_lib
