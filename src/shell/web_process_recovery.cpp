#include "shell/web_process_recovery.h"

#include <chrono>
#include <memory>

#include "runtime/restart_budget.h"

namespace mivodesk_lib {
namespace {

// Three restarts a minute cover a rare fault of the engine; a page that brings
// its process down at every load stops after the third.
constexpr std::size_t kRestartsPerWindow = 3;
constexpr auto kRestartWindow = std::chrono::minutes(1);

struct Recovery {
  std::string uri;
  RestartBudget budget{kRestartsPerWindow, kRestartWindow};
};

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  // An ending the app asked for itself is not a fault.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (!recovery->budget.take(RestartBudget::Clock::now())) return;
  webkit_web_view_load_uri(view, recovery->uri.c_str());
}

}  // namespace

void recover_lost_web_process(WebKitWebView* view, const std::string& uri) {
  auto recovery = std::make_unique<Recovery>(Recovery{uri});
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery.release(),
      [](gpointer data, GClosure*) { std::unique_ptr<Recovery>(static_cast<Recovery*>(data)); },
      G_CONNECT_DEFAULT);
}

}  // namespace mivodesk_lib
