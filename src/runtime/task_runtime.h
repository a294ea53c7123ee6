#pragma once

#include <functional>

namespace mivodesk_lib::runtime {

// A small pool of worker threads for tasks that must not run on the main thread
// (toggle_pet_panel, HTTP requests). Workers start on first use and run until
// the process ends, which it does without waiting for them, so a task may block
// (for example on network input/output) without holding up the exit.
void spawn_task(std::function<void()> task);

}  // namespace mivodesk_lib::runtime
