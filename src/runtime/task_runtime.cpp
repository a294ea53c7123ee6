#include "runtime/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mivodesk_lib::runtime {
namespace {

// Workers block on network input/output, so the pool is sized for concurrency
// rather than for the number of cores.
constexpr unsigned kWorkers = 8;

class Pool {
 public:
  Pool() {
    workers_.reserve(kWorkers);
    for (unsigned i = 0; i < kWorkers; ++i) {
      workers_.emplace_back([this](std::stop_token stop) { work(stop); });
    }
  }

  ~Pool() {
    for (auto& w : workers_) w.request_stop();
    ready_.notify_all();
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work(std::stop_token stop) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock guard(lock_);
        if (!ready_.wait(guard, stop, [this] { return !tasks_.empty(); })) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex lock_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;  // last, so workers stop before the queue goes
};

}  // namespace

void spawn_task(std::function<void()> task) {
  static Pool pool;
  pool.push(std::move(task));
}

}  // namespace mivodesk_lib::runtime
