#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/host.h"
#include "core/call.h"
#include "services/service.h"

namespace mivodesk_lib {

// Routes a page call: "group:command" names go to the shell services after the
// allow-list check; every other name to the native command dispatcher. It runs
// on the main thread, where the IPC bridge delivers each call.
class Router {
 public:
  Router(Host& host, AppState& state) : host_(host), state_(state) {}

  void add_service(std::unique_ptr<ShellService> service);
  void route(const CallContext& ctx, const std::string& name, ArgsBody body, Responder respond);
  // Tells every shell service that the page of a window has gone.
  void page_gone(const std::string& window_label);

 private:
  Host& host_;
  AppState& state_;
  std::vector<std::unique_ptr<ShellService>> services_;
};

}  // namespace mivodesk_lib
