#include "runtime/task_runtime.h"

#include <system_error>
#include <utility>

namespace mivodesk_lib::runtime {
namespace {

// A bound far above what the pages ask for at once. Nothing that waits on the
// network runs in the pool (the pages' HTTP requests have a thread of their
// own, services/http_engine.h), so the bound cannot be filled by a server that
// does not answer.
constexpr std::size_t kMaxWorkers = 64;

}  // namespace

Result<std::jthread> start_thread(std::function<void(std::stop_token)> body) {
  try {
    return std::jthread(std::move(body));
  } catch (const std::system_error& e) {
    return Result<std::jthread>::error("unable to start a worker thread: " + e.code().message());
  }
}

TaskPool::TaskPool(std::size_t max_workers, ThreadStart start)
    : max_workers_(max_workers), start_(std::move(start)) {}

TaskPool::~TaskPool() {
  for (auto& w : workers_) w.request_stop();
  ready_.notify_all();
}

Result<void> TaskPool::push(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size() && workers_.size() < max_workers_) {
      auto worker = start_([this](std::stop_token stop) { work(stop); });
      if (worker) {
        workers_.push_back(std::move(*worker));
      } else if (workers_.empty()) {
        // Nobody would ever take it.
        tasks_.pop_back();
        return worker.failure();
      }
    }
  }
  ready_.notify_one();
  return {};
}

void TaskPool::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      ++idle_;
      const bool got = ready_.wait(guard, stop, [this] { return !tasks_.empty(); });
      --idle_;
      if (!got) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

Result<void> spawn_task(std::function<void()> task) {
  static TaskPool pool(kMaxWorkers);
  return pool.push(std::move(task));
}

}  // namespace mivodesk_lib::runtime
