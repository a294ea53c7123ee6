#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/service.h"

namespace mivodesk_lib {

// Application events between the windows' pages: a page listens to an event by
// name; an emit reaches every listener of that name in every window, an emit to
// a target only that window's. The shell's own events ("shell:window-moved")
// go out the same way. Pushes are of kind "event" with { event, id, payload }.
class EventHub final : public ShellService {
 public:
  explicit EventHub(PagePush& push) : push_(push) {}

  bool call(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
            Responder respond) override;

  // Drops the listeners of the window's page: a reloaded page, or one that
  // comes back after its web process was lost, listens again with new ids.
  void page_gone(const std::string& window_label) override;

  // Delivers an event to the listeners of every window (target empty) or of
  // one window. Main thread only.
  void emit(const std::string& event, const nlohmann::json& payload,
            const std::string& target = {});

 private:
  struct Listener {
    std::uint64_t id;
    std::string window;
    std::string event;
  };
  PagePush& push_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// The shell's event for a window's new outer position (physical pixels).
inline constexpr const char* kWindowMovedEvent = "shell:window-moved";

}  // namespace mivodesk_lib
