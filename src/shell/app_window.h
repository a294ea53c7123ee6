#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "config/app_config.h"

namespace mivodesk_lib {

class Router;

struct WindowHooks {
  // A close request of the window; return true to refuse it (the window stays).
  std::function<bool(const std::string& label)> on_close_request;
  // The window's outer position changed (physical pixels).
  std::function<void(const std::string& label, int x, int y)> on_moved;
};

// Creates one window of the configuration with its web view, registers both
// under the window's label and starts loading its page. The window owns itself
// (GTK toplevel) and lives until it is destroyed. With `shares_process_with`
// the new view runs in that view's web process instead of a process of its
// own (one engine's memory instead of two); nullptr starts a new one. Answers
// the window's web view, owned by the window.
WebKitWebView* create_app_window(WebKitWebContext* context, WebKitSettings* settings,
                                 const WindowConfig& config, Router& router,
                                 const WindowHooks& hooks,
                                 WebKitWebView* shares_process_with = nullptr);

}  // namespace mivodesk_lib
