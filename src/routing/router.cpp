/*
 * Hands each page call either to the shell services, offered in the order they were added, or to
 * the native command dispatcher, and passes a page's departure on to every service.
 */
#include "routing/router.h"

#include <utility>

#include "commands/dispatcher.h"
#include "config/grant.h"

namespace mivodesk_lib {

void Router::add_service(std::unique_ptr<ShellService> service) {
  services_.push_back(std::move(service));
}

void Router::page_gone(const std::string& window_label) {
  for (auto& service : services_) service->page_gone(window_label);
}

void Router::route(const CallContext& ctx, const std::string& name, ArgsBody body,
                   Responder respond) {
  // Any colon anywhere in the name sends the call down this path, so such a name never reaches
  // dispatch_command, even when no service takes it.
  if (name.find(':') != std::string::npos) {
    if (auto allowed = grant::check_acl(ctx, name); !allowed) {
      respond(allowed.failure());
      return;
    }
    // Moved, not copied: an argument can carry a large request body.
    const nlohmann::json args = body.is_object() ? std::move(body) : nlohmann::json::object();
    // A service that returns true has taken the call and its responder, so the first one to claim
    // the name ends the search.
    for (auto& service : services_) {
      if (service->call(ctx, name, args, respond)) return;
    }
    respond(Answer::error("Command " + name + " is not available in this shell"));
    return;
  }
  if (!dispatch_command(host_, state_, name, std::move(body), respond)) {
    respond(Answer::error("Command " + name + " not found"));
  }
}

}  // namespace mivodesk_lib
