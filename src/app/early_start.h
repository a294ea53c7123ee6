#pragma once

namespace mivodesk_lib {

// The part of start-up that must run before any shared library initialises
// itself: the removal of the web engine's inspector variables (the
// environment may only change while one thread runs), the single-instance
// guard (a held port ends the process at once with status 0) and a check
// that a thread can be started at all. The web engine starts threads while it
// is loaded and traps when it cannot, which would end the process by a signal
// before any of our code ran; the check ends it as a failed start of the
// context thread instead (status 101 and its text). `envp` is the
// environment the process was started with.
void early_start(char** envp);

}  // namespace mivodesk_lib
