#include "runtime/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mivodesk_lib::runtime {
namespace {

// Workers block on network input/output (a slow pet service holds one for up
// to a minute), so a task never waits for a busy worker: when none is idle the
// pool grows, up to a bound far above what the pages ask for at once.
constexpr std::size_t kMaxWorkers = 64;

class Pool {
 public:
  Pool() = default;

  ~Pool() {
    for (auto& w : workers_) w.request_stop();
    ready_.notify_all();
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
      if (idle_ < tasks_.size() && workers_.size() < kMaxWorkers) {
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
      }
    }
    ready_.notify_one();
  }

 private:
  void work(std::stop_token stop) {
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

  std::mutex lock_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;               // workers waiting for a task
  std::vector<std::jthread> workers_;  // last, so workers stop before the queue goes
};

}  // namespace

void spawn_task(std::function<void()> task) {
  static Pool pool;
  pool.push(std::move(task));
}

}  // namespace mivodesk_lib::runtime
