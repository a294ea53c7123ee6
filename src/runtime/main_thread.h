#pragma once

#include <functional>

namespace mivodesk_lib::runtime {

// The one way to get work onto the main (event-loop) thread.
//
// `init_main_thread` marks the calling thread as the main thread and must run
// before the GLib main loop starts. `run_on_main_thread` runs the task at once
// when called on the main thread; from any other thread it appends the task to a
// queue that the default GLib main context drains one task at a time, in posting
// order. It returns false once `close_main_thread_queue` has been called.
void init_main_thread();
bool on_main_thread();
bool run_on_main_thread(std::function<void()> task);
void close_main_thread_queue();

}  // namespace mivodesk_lib::runtime
