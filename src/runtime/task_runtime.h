#pragma once

#include <functional>

namespace mivodesk_lib::runtime {

// A small pool of worker threads for tasks that must not run on the main thread
// and end soon (toggle_pet_panel, store saves). Workers start on first use and
// run until the process ends, which it does without waiting for them.
void spawn_task(std::function<void()> task);

// Runs a task that may block for as long as a peer keeps it waiting (an HTTP
// request) on a thread of its own, so that no number of such tasks can hold
// up the pool's tasks or one another. The app ends without waiting for such a
// thread; a program that returns from main (the unit tests) joins it on the
// way out, so the task must end when asked to (an HTTP request is cancelled).
// Returns false, without running the task, when no thread can be started.
bool spawn_blocking(std::function<void()> task);

}  // namespace mivodesk_lib::runtime
