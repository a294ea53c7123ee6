#pragma once

namespace mivodesk_lib {

// Runs `work(arg)` on a new thread with an 8 MiB stack and waits for it to
// end. When the thread cannot be started, the process ends with status 101
// after "unable to create thread with 8MiB stack: " and the system's reason on
// standard error.
void run_on_context_thread(void (*work)(void*), void* arg);

}  // namespace mivodesk_lib
