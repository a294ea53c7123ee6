#pragma once

#include <functional>

namespace mivodesk_lib::runtime {

// A small pool of worker threads for tasks that must not run on the main thread
// (toggle_pet_panel, HTTP requests). Workers start on first use and are joined
// when the process ends; a task may block (for example on network input/output).
void spawn_task(std::function<void()> task);

}  // namespace mivodesk_lib::runtime
