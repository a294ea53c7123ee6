#include "runtime/main_thread.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <glib.h>

#include "config/build_settings.h"
#include "core/fatal.h"

namespace mivodesk_lib::runtime {
namespace {

struct Queue {
  std::mutex lock;
  std::deque<std::function<void()>> tasks;
  bool drain_scheduled = false;
  bool closed = false;
  std::thread::id main_id;
};

Queue& queue() {
  static Queue q;
  return q;
}

// One idle source drains everything posted so far, so tasks keep their order
// even when several threads post at once.
gboolean drain(gpointer) {
  Queue& q = queue();
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard guard(q.lock);
      if (q.tasks.empty()) {
        q.drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
    }
    task();
  }
}

}  // namespace

void init_main_thread() {
  std::lock_guard guard(queue().lock);
  queue().main_id = std::this_thread::get_id();
  queue().closed = false;
}

bool on_main_thread() {
  std::lock_guard guard(queue().lock);
  return queue().main_id == std::this_thread::get_id();
}

bool run_on_main_thread(std::function<void()> task) {
  Queue& q = queue();
  {
    std::lock_guard guard(q.lock);
    if (q.closed) return false;
    if (q.main_id != std::this_thread::get_id()) {
      q.tasks.push_back(std::move(task));
      if (!q.drain_scheduled) {
        q.drain_scheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
      }
      return true;
    }
  }
  task();
  return true;
}

void close_main_thread_queue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(queue().lock);
    queue().closed = true;
    dropped.swap(queue().tasks);
  }
  // The tasks are let go of outside the lock: a task can hold the last copy of
  // a main-thread object, whose release asks `on_main_thread` and so takes the
  // lock again. Released under it, the app hung at its quit.
}

bool main_thread_checks_enabled() {
#ifdef NDEBUG
  return build_settings::kTestBuild;
#else
  return true;
#endif
}

void expect_main_thread(const char* what) {
  if (!main_thread_checks_enabled() || on_main_thread()) return;
  exit_with_failure(std::string("main-thread object used off the main thread: ") + what);
}

}  // namespace mivodesk_lib::runtime
