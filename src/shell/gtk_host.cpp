#include "shell/gtk_host.h"

#include <atomic>

#include <gtk/gtk.h>

#include "config/app_config.h"
#include "platform/monitors.h"
#include "platform/window_geometry.h"
#include "platform/window_visibility.h"
#include "platform/work_area.h"
#include "runtime/main_thread.h"
#include "runtime/task_runtime.h"
#include "services/event_hub.h"
#include "shell/window_registry.h"

namespace mivodesk_lib {
namespace {

std::atomic<int> g_exit_code{0};

gboolean quit_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

void request_app_exit(int code) {
  g_exit_code = code;
  // Posted even on the main thread, so a command answers before the loop ends.
  g_idle_add_full(G_PRIORITY_DEFAULT, quit_loop, nullptr, nullptr);
}

int requested_exit_code() { return g_exit_code; }

bool GtkHost::has_window(std::string_view label) {
  return window_registry().window(label) != nullptr;
}

double GtkHost::window_scale(std::string_view label) {
  return platform::window_dpi_scale(window_registry().window(label));
}

void GtkHost::set_window_rect(std::string_view label, Rect rect) {
  GtkWindow* window = window_registry().window(label);
  if (window == nullptr) return;
  platform::set_window_rect(window, rect.x, rect.y, rect.width, rect.height);
}

// Showing must not take the focus; focus_window asks for it separately.
void GtkHost::show_window(std::string_view label) {
  platform::show_window(window_registry().window(label), platform::ShowFocus::kWithout);
}

void GtkHost::hide_window(std::string_view label) {
  platform::hide_window(window_registry().window(label));
}

void GtkHost::focus_window(std::string_view label) {
  GtkWindow* window = window_registry().window(label);
  if (window != nullptr) gtk_window_present_with_time(window, GDK_CURRENT_TIME);
}

// Any of our windows names the display and GDK's scale, which X11 shares
// between all windows; the panel is the one asked for most.
std::optional<Rect> GtkHost::work_area_at(Rect rect) {
  GtkWindow* window = window_registry().window(kPanelWindowLabel);
  if (window == nullptr) window = window_registry().window(kPetWindowLabel);
  return platform::work_area_at(window, rect);
}

// As for the work area: any window names the display and the scale.
std::vector<MonitorArea> GtkHost::monitors() {
  GtkWindow* window = window_registry().window(kPetWindowLabel);
  if (window == nullptr) window = window_registry().window(kPanelWindowLabel);
  return platform::monitor_areas(window);
}

std::optional<Rect> GtkHost::window_rect(std::string_view label) {
  return platform::outer_rect(window_registry().window(label));
}

void GtkHost::emit_event_to(std::string_view label, std::string_view event,
                            const nlohmann::json& payload) {
  if (events_ != nullptr) events_->emit(std::string(event), payload, std::string(label));
}

void GtkHost::request_exit(int code) { request_app_exit(code); }

bool GtkHost::run_on_main_thread(std::function<void()> task) {
  return runtime::run_on_main_thread(std::move(task));
}

Result<void> GtkHost::spawn_task(std::function<void()> task) {
  return runtime::spawn_task(std::move(task));
}

}  // namespace mivodesk_lib
