#include "services/event_hub.h"

#include <algorithm>
#include <cctype>

namespace mivodesk_lib {
namespace {

bool valid_event_name(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace

bool EventHub::call(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
                    Responder respond) {
  if (name == "event:listen") {
    if (!valid_event_name(args.value("event", nlohmann::json()))) {
      respond(Answer::error("invalid event name"));
      return true;
    }
    const std::uint64_t id = next_id_++;
    listeners_.push_back({id, ctx.window_label, args["event"].get<std::string>()});
    respond(Answer::value(id));
    return true;
  }
  if (name == "event:unlisten") {
    const auto id = args.value("eventId", nlohmann::json());
    if (id.is_number_unsigned()) {
      const auto wanted = id.get<std::uint64_t>();
      std::erase_if(listeners_, [&](const Listener& l) {
        return l.id == wanted && l.window == ctx.window_label;
      });
    }
    respond(Answer::value(nullptr));
    return true;
  }
  if (name == "event:emit" || name == "event:emit_to") {
    if (!valid_event_name(args.value("event", nlohmann::json()))) {
      respond(Answer::error("invalid event name"));
      return true;
    }
    std::string target;
    if (name == "event:emit_to") {
      const auto t = args.value("target", nlohmann::json());
      if (!t.is_string()) {
        respond(Answer::error("invalid target"));
        return true;
      }
      target = t.get<std::string>();
    }
    emit(args["event"].get<std::string>(), args.value("payload", nlohmann::json()), target);
    respond(Answer::value(nullptr));
    return true;
  }
  return false;
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload,
                    const std::string& target) {
  // Copy first: a page may listen or unlisten while we deliver.
  const std::vector<Listener> listeners = listeners_;
  for (const Listener& l : listeners) {
    if (l.event != event || (!target.empty() && l.window != target)) continue;
    push_.push(l.window, "event", {{"event", event}, {"id", l.id}, {"payload", payload}});
  }
}

}  // namespace mivodesk_lib
