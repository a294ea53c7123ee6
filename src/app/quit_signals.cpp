#include "app/quit_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <glib-unix.h>

#include "shell/gtk_host.h"

namespace mivodesk_lib {
namespace {

gboolean on_quit_signal(gpointer) {
  request_app_exit(0);
  // The source stays: a second signal while the loop winds down asks again,
  // which changes nothing.
  return G_SOURCE_CONTINUE;
}

// The one thread with the quit signals unblocked, so the kernel hands them to
// it. The handler that GLib installed runs here and wakes the event loop.
void take_quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) ::pause();
}

}  // namespace

void end_on_quit_signals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(signal, on_quit_signal, nullptr);
  }
  // It lives until the process ends.
  std::thread(take_quit_signals).detach();
}

}  // namespace mivodesk_lib
