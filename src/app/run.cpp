#include "app/run.h"

#include <chrono>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <unistd.h>

#include "app/app_context.h"
#include "app/quit_signals.h"
#include "app/render_env.h"
#include "app/shell_services.h"
#include "app/single_instance.h"
#include "commands/dispatcher.h"
#include "commands/pet_move.h"
#include "config/app_config.h"
#include "config/app_dirs.h"
#include "core/fatal.h"
#include "platform/monitors.h"
#include "routing/router.h"
#include "runtime/main_thread.h"
#include "services/event_hub.h"
#include "shell/after_first_frame.h"
#include "shell/app_icon.h"
#include "shell/app_window.h"
#include "shell/gtk_host.h"
#include "shell/page_push.h"
#include "shell/web_context.h"
#include "shell/window_registry.h"
#include "tray/tray.h"

namespace mivodesk_lib {
namespace {

[[noreturn]] void fatal(const std::string& what) { exit_with_failure("mivo: " + what); }

// What lives as long as the process: the managed state, the host view of the
// shell, the router with its services and the web context.
struct App {
  AppState state;
  GtkHost host;
  WebViewPush push;
  Router router{host, state};
  EventHub* events = nullptr;  // owned by the router
  AppContext context;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitSettings> web_settings;
  // Brings the pet back onto a monitor when the monitors change under it.
  std::unique_ptr<platform::MonitorWatch> monitor_watch;
};

// The window-event hook: a close request of the panel only hides it; every
// other window takes the ordinary course.
bool handle_window_event(App& app, const std::string& label) {
  if (label != kPanelWindowLabel) return false;
  handle_panel_close_request(app.host, app.state);
  return true;
}

// The setup hook, run once the windows exist.
Result<void> setup_app(App& app) { return setup_tray(app.host); }

// The pet's first frame is what a start is waited for; the panel is created
// once it shows (its page would otherwise load in the same web process at the
// same time), at the latest this long after the pet window.
constexpr std::chrono::milliseconds kPanelDeadline{2000};

gboolean on_loop_ready(gpointer data) {
  App& app = *static_cast<App*>(data);
  WindowHooks hooks{
      .on_close_request =
          [&app](const std::string& label) { return handle_window_event(app, label); },
      .on_moved =
          [&app](const std::string& label, int x, int y) {
            app.events->emit(kWindowMovedEvent, {{"label", label}, {"x", x}, {"y", y}});
          },
  };
  // The first window (the pet) comes at once; every other one after its first
  // frame, its page in the first window's web process.
  const auto& windows = app.context.config->windows;
  WebKitWebView* first = create_app_window(app.web_context.get(), app.web_settings.get(),
                                           windows.front(), app.router, hooks);
  after_first_frame(first, kPanelDeadline, [&app, hooks] {
    const auto& all = app.context.config->windows;
    // The first window may be gone (closed at once); its process is then no
    // one's, and the others start their own.
    WebKitWebView* shared = window_registry().web_view(all.front().label);
    for (auto it = all.begin() + 1; it != all.end(); ++it) {
      create_app_window(app.web_context.get(), app.web_settings.get(), *it, app.router, hooks,
                        shared);
    }
  });
  if (auto done = setup_app(app); !done) fatal("failed to setup app: " + done.error());
  app.monitor_watch =
      std::make_unique<platform::MonitorWatch>([&app] { keep_pet_on_monitors(app.host); });
  return G_SOURCE_REMOVE;
}

}  // namespace

void run() {
  // Before anything starts a web process, which inherits the environment. Not
  // in early_start: the C library sets up the environment only after the
  // functions that run before every library's initialiser.
  apply_render_env();

  // 1. Single instance: any bind failure ends this process quietly.
  if (!hold_single_instance_port()) _exit(0);

  // 2. to 4. The managed state, the services and the hooks.
  static App app;
  runtime::init_main_thread();
  auto events = std::make_unique<EventHub>(app.push);
  app.events = events.get();
  app.host.set_event_hub(app.events);
  add_shell_services(app.router);
  app.router.add_service(std::move(events));

  // 5. The application context, built on a thread with an 8 MiB stack.
  app.context = build_app_context_on_thread(embedded_asset_table());

  // 6. The shell: X11 only, since the pet window places itself.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) fatal("failed to run the application: no X11 display");
  // Neither window sets an icon of its own; both carry the default one.
  if (auto icon = app_icon_image()) gtk_window_set_default_icon(icon.get());
  // The web storage holds the sign-in token: both folders are made private
  // before the web engine writes anything into them, whoever made them.
  for (const auto& dir : {app_data_dir(), app_cache_dir()}) {
    if (auto made = make_user_only_dir(dir); !made) {
      fatal("failed to run the application: " + made.error());
    }
  }
  app.web_context = create_web_context(*app.context.assets);
  app.web_settings = create_web_settings();
  if (auto tray = create_declared_tray_icon(); !tray) {
    fatal("failed to run the application: " + tray.error());
  }

  // 7. The event loop; the windows and the tray menu come at its first turn.
  end_on_quit_signals();
  g_idle_add_full(G_PRIORITY_HIGH, on_loop_ready, &app, nullptr);
  gtk_main();

  // Workers may be blocked on the network; the process ends without joining them.
  runtime::close_main_thread_queue();
  std::fflush(nullptr);
  _exit(requested_exit_code());
}

}  // namespace mivodesk_lib
