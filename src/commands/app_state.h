#pragma once

#include <atomic>
#include <mutex>

namespace mivodesk_lib {

// The native host's managed state: one per process, created before any window.
struct AppState {
  // True while the panel stands open because toggle_pet_panel opened it.
  std::atomic<bool> panel_open{false};
  // Held across each flip of panel_open and the posting of its window task, so
  // concurrent toggles and closes cannot leave the panel shown while the flag
  // says closed (or hidden while it says open).
  std::mutex panel_lock;
};

}  // namespace mivodesk_lib
