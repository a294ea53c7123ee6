#pragma once

namespace mivodesk_lib {

// Makes SIGINT (Ctrl+C in the terminal), SIGTERM (logout, shutdown, kill) and
// SIGHUP (the terminal closed) end the app as the tray's "quit" does: the
// event loop ends at its next turn and the process ends with status 0. The
// signals are blocked in every thread from the start (runtime/
// quit_signal_mask.h); this installs the handler, which asks the event loop to
// end, and starts the one thread that takes them. A signal that came during
// start-up has waited and is taken now. Call on the main thread before the
// event loop runs.
void end_on_quit_signals();

}  // namespace mivodesk_lib
