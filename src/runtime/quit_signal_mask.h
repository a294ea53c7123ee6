#pragma once

namespace mivodesk_lib::runtime {

// SIGINT, SIGTERM and SIGHUP, the signals that ask the app to end, are kept
// blocked in every thread of the process but one (see app/quit_signals.h).
//
// A blocked signal stays blocked across fork and exec, so the web engine's
// helper processes, started by the main thread, are born with them blocked.
// That is the point: Ctrl+C, a logout or `kill` aimed at the whole process
// group then ends only the app itself, which ends as its tray's "quit" does;
// the helpers end when they lose the app (their connection to it closes), and
// the network process writes the pages' last web storage changes to the disk
// on that way out. Were the helpers to die with the signal, the changes of
// the last moment would be lost.

// Blocks the three signals in the calling thread, and so in every thread it
// starts afterwards. Called once, before the first thread starts.
void block_quit_signals();

// Unblocks them in the calling thread while it lives, for a child process of
// our own (the system browser) that must not inherit the block: a browser
// started with SIGTERM blocked would outlive a logout. Only safe once the
// app's quit handler is installed, since a quit signal may then arrive on this
// thread.
class QuitSignalsUnblocked {
 public:
  QuitSignalsUnblocked();
  ~QuitSignalsUnblocked();
  QuitSignalsUnblocked(const QuitSignalsUnblocked&) = delete;
  QuitSignalsUnblocked& operator=(const QuitSignalsUnblocked&) = delete;

 private:
  bool was_blocked_;
};

}  // namespace mivodesk_lib::runtime
