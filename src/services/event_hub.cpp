/*
 * Keeps each listener as an id, a window label and an event name. The event:listen,
 * event:unlisten, event:emit and event:emit_to calls change that list or deliver through it, and
 * emit pushes one "event" message to the window of each matching listener. Ids come from a counter
 * starting at 1 and are never reused.
 */
#include "services/event_hub.h"

#include <algorithm>
#include <cctype>

#include "core/arg_reader.h"

namespace mivodesk_lib {
namespace {

// An event name: letters, digits and "-", "/", ":", "_", at least one.
Result<std::string> read_event_name(const ArgReader& args) {
  MIVO_TRY(name, args.string("event"));
  // The cast to unsigned char keeps bytes above 127 from reaching isalnum as negative values.
  const bool valid = !name->empty() && std::all_of(name->begin(), name->end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
  if (valid) return name;
  return args.invalid("event", "invalid value: " + describe_json_value(*name) +
                                   ", expected an event name of letters, digits, -, /, : and _");
}

}  // namespace

bool EventHub::call(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
                    Responder respond) {
  const ArgReader reader(name, args);
  if (name == "event:listen") {
    auto event = read_event_name(reader);
    if (!event) {
      respond(std::move(event).failure());
      return true;
    }
    // Ids count across all windows, so the first listen anywhere answers 1 and the next answers 2.
    const std::uint64_t id = next_id_++;
    listeners_.push_back({id, ctx.window_label, std::move(*event)});
    respond(Answer::value(id));
    return true;
  }
  if (name == "event:unlisten") {
    auto id = reader.u64("eventId");
    if (!id) {
      respond(std::move(id).failure());
      return true;
    }
    // Only a listener of the calling window is removed, so a page cannot drop another window's
    // listener, and an unknown id still answers null.
    std::erase_if(listeners_,
                  [&](const Listener& l) { return l.id == *id && l.window == ctx.window_label; });
    respond(Answer::value(nullptr));
    return true;
  }
  if (name == "event:emit" || name == "event:emit_to") {
    auto event = read_event_name(reader);
    if (!event) {
      respond(std::move(event).failure());
      return true;
    }
    std::string target;
    if (name == "event:emit_to") {
      auto to = reader.string("target");
      if (!to) {
        respond(std::move(to).failure());
        return true;
      }
      target = std::move(*to);
    }
    // With no payload given, listeners receive JSON null.
    const nlohmann::json* payload = reader.optional("payload");
    emit(*event, payload != nullptr ? *payload : nlohmann::json(), target);
    respond(Answer::value(nullptr));
    return true;
  }
  // Returning false lets the router offer the name to the next service.
  return false;
}

void EventHub::page_gone(const std::string& window_label) {
  // The page that listened is gone; its successor in the window listens anew
  // and knows nothing of the old ids.
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window_label; });
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload,
                    const std::string& target) {
  // Copy first: a page may listen or unlisten while we deliver.
  const std::vector<Listener> listeners = listeners_;
  for (const Listener& l : listeners) {
    // With listeners {1, "main", "a"} and {2, "pet", "a"}, emitting "a" to "pet" pushes only id 2,
    // while emitting it with no target pushes both.
    if (l.event != event || (!target.empty() && l.window != target)) continue;
    push_.push(l.window, "event", {{"event", event}, {"id", l.id}, {"payload", payload}});
  }
}

}  // namespace mivodesk_lib
