#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/result.h"

namespace mivodesk_lib::runtime {

// Starts a thread that runs `body`; a thread that the system will not start
// (no more threads or memory for this process) is a failure that says why. The
// one place where the library's exception for it is caught: a task is asked
// for from inside the event loop's callbacks, which an exception must not
// cross.
using ThreadStart = std::function<Result<std::jthread>(std::function<void(std::stop_token)>)>;
Result<std::jthread> start_thread(std::function<void(std::stop_token)> body);

// A pool of worker threads for tasks that end soon. A task never waits for a
// busy worker: when none is idle the pool grows, up to `max_workers`, and a
// task beyond that waits for the first worker to be free. When a worker
// cannot be started, a task still waits for a busy one if there is one; with
// none at all it cannot run, and `push` answers the failure instead.
class TaskPool {
 public:
  explicit TaskPool(std::size_t max_workers, ThreadStart start = start_thread);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();

  Result<void> push(std::function<void()> task);

 private:
  void work(std::stop_token stop);

  const std::size_t max_workers_;
  const ThreadStart start_;
  std::mutex lock_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;               // workers waiting for a task
  std::vector<std::jthread> workers_;  // last, so workers stop before the queue goes
};

// The process's pool (toggle_pet_panel, store saves). Workers start on first
// use and run until the process ends, which it does without waiting for them.
// Fails, without running the task, only when no worker runs and none can be
// started; the caller answers its call with that failure.
Result<void> spawn_task(std::function<void()> task);

}  // namespace mivodesk_lib::runtime
