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

// Whether `expect_main_thread` checks: in debug builds and in the test build,
// which the end-to-end tests run.
bool main_thread_checks_enabled();

// The web engine's objects (script message replies, script contexts and
// values) may only be made, used and released on the main thread; touching
// one elsewhere corrupts the engine long before anything shows. Where checks
// are enabled, a call off the main thread ends the process at once with a
// line naming `what`; elsewhere it does nothing.
void expect_main_thread(const char* what);

}  // namespace mivodesk_lib::runtime
