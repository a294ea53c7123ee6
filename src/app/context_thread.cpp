/*
 * Runs a callback on a new pthread with an 8 MiB stack and blocks until the callback returns. The
 * callback and its argument travel in a Work record on the caller's stack. That record stays valid
 * because the caller joins the thread before returning.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "core/fatal.h"

namespace mivodesk_lib {
namespace {

struct Work {
  void (*work)(void*);
  void* arg;
};

void* run_work(void* data) {
  const auto* work = static_cast<const Work*>(data);
  work->work(work->arg);
  return nullptr;
}

}  // namespace

void run_on_context_thread(void (*work)(void*), void* arg) {
  Work job{work, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_work, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    exit_with_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
}

}  // namespace mivodesk_lib
