#include "shell/app_window.h"

#include <memory>

#include "config/build_settings.h"
#include "core/owned.h"
#include "platform/window_geometry.h"
#include "services/page_origin.h"
#include "shell/ipc_bridge.h"
#include "shell/resize_edges.h"
#include "shell/web_process_recovery.h"
#include "shell/window_registry.h"

namespace mivodesk_lib {
namespace {

struct WindowState {
  std::string label;
  WindowHooks hooks;
  int last_x = G_MININT;
  int last_y = G_MININT;
};

// Keeps every frame of the app's pages on the app's own origin: other pages
// never load where they could reach the native bridge, and windows are never
// opened by script.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      if (uri == nullptr || !may_load_in_app(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  return state->hooks.on_close_request && state->hooks.on_close_request(state->label) ? TRUE
                                                                                      : FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  auto rect = platform::outer_rect(GTK_WINDOW(widget));
  if (rect && (rect->x != state->last_x || rect->y != state->last_y)) {
    state->last_x = rect->x;
    state->last_y = rect->y;
    if (state->hooks.on_moved) state->hooks.on_moved(state->label, rect->x, rect->y);
  }
  return FALSE;
}

WindowState* new_window_state(GtkWindow* window, const std::string& label,
                              const WindowHooks& hooks) {
  auto state = std::make_unique<WindowState>(WindowState{label, hooks});
  WindowState* borrowed = state.get();
  g_object_set_data_full(G_OBJECT(window), "mivo-window-state", state.release(), [](gpointer data) {
    std::unique_ptr<WindowState>(static_cast<WindowState*>(data));
  });
  return borrowed;
}

}  // namespace

WebKitWebView* create_app_window(WebKitWebContext* context, WebKitSettings* settings,
                                 const WindowConfig& config, Router& router,
                                 const WindowHooks& hooks, WebKitWebView* shares_process_with) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "");
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_move(window, config.x, config.y);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
  // Windows that the user may not resize still take the size their commands set.
  if (!config.resizable) platform::make_fixed_size(window, config.width, config.height);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }

  auto manager = adopt(webkit_user_content_manager_new());
  auto policies =
      adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // A related view runs in the web process of the view it names, and takes its
  // web context and its automation from it (the engine refuses to be told
  // either); it still has a content manager of its own, so each page keeps its
  // own bridge. Only a view of its own process is told whether WebDriver may
  // drive it.
  auto* view =
      shares_process_with != nullptr
          ? WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "related-view", shares_process_with, "settings", settings,
                "user-content-manager", manager.get(), "website-policies", policies.get(), nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                "user-content-manager", manager.get(), "website-policies", policies.get(),
                "is-controlled-by-automation", build_settings::kTestBuild ? TRUE : FALSE, nullptr));
  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // Undecorated, a window has no frame for the window manager to grab: a
  // resizable one gets edges of its own.
  GtkWidget* content = config.resizable ? with_resize_edges(GTK_WIDGET(view)) : GTK_WIDGET(view);
  gtk_container_add(GTK_CONTAINER(window), content);

  const std::string label(config.label);
  attach_ipc_bridge(manager.get(), view, label, router);
  window_registry().add(label, window, view);

  // The window owns the state its handlers share; its handlers are
  // disconnected before the state is freed, when the window is finalised.
  auto* state = new_window_state(window, label, hooks);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), state);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), state);

  const std::string uri = std::string(kAppOrigin) + std::string(config.url);
  recover_lost_web_process(view, uri);
  webkit_web_view_load_uri(view, uri.c_str());

  gtk_widget_show(GTK_WIDGET(view));
  if (config.visible) {
    gtk_widget_show(GTK_WIDGET(window));
  } else {
    // A hidden window still gets its native window, so it can be placed before
    // it is first shown and its page runs from the start.
    gtk_widget_realize(GTK_WIDGET(window));
  }
  return view;
}

}  // namespace mivodesk_lib
