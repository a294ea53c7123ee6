/*
 * Builds the set of SIGINT, SIGTERM and SIGHUP and blocks or unblocks it in the calling thread
 * only; QuitSignalsUnblocked unblocks just when the set was blocked and blocks it again on
 * destruction, restoring the thread's earlier mask.
 */
#include "runtime/quit_signal_mask.h"

#include <pthread.h>

#include <csignal>

namespace mivodesk_lib::runtime {
namespace {

sigset_t quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

bool quit_signals_blocked() {
  sigset_t current;
  sigemptyset(&current);
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  // SIGTERM alone is tested for the whole set, since block_quit_signals blocks all three together.
  return sigismember(&current, SIGTERM) == 1;
}

}  // namespace

void block_quit_signals() {
  const sigset_t set = quit_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QuitSignalsUnblocked::QuitSignalsUnblocked() : was_blocked_(quit_signals_blocked()) {
  const sigset_t set = quit_signals();
  if (was_blocked_) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

QuitSignalsUnblocked::~QuitSignalsUnblocked() {
  const sigset_t set = quit_signals();
  if (was_blocked_) pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace mivodesk_lib::runtime
