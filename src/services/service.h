#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/call.h"

namespace mivodesk_lib {

// Sends a message to the page of one window. The page receives it through
// `onNativePush(kind, receiver)` of the pages' IPC module. Main thread only.
class PagePush {
 public:
  virtual ~PagePush() = default;
  virtual void push(const std::string& window_label, const std::string& kind,
                    const nlohmann::json& payload) = 0;
};

// A group of shell commands, named "group:command" (for example "http:fetch").
// The router has already checked the allow-list when `call` runs; `call` runs
// on the main thread and answers exactly once through `respond`, from any thread.
// It returns false for a name it does not implement.
class ShellService {
 public:
  virtual ~ShellService() = default;
  virtual bool call(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
                    Responder respond) = 0;
  // The page of window `window_label` has gone (reloaded, navigated or its
  // view destroyed): what the service still does for it can end, since
  // nobody will take it. Main thread.
  virtual void page_gone(const std::string& window_label) { (void)window_label; }
};

}  // namespace mivodesk_lib
