#include "runtime/task_runtime.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace mivodesk_lib::runtime {
namespace {

// A task never waits for a busy worker: when none is idle the pool grows, up to
// a bound far above what the pages ask for at once. Tasks that wait on the
// network never run here (see spawn_blocking), so the bound cannot be filled
// by a server that does not answer.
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

// The threads of spawn_blocking. Each marks itself done as its last act; the
// next start joins the finished ones, so the list holds only running threads.
class BlockingThreads {
 public:
  BlockingThreads() = default;

  bool start(std::function<void()> task) {
    std::lock_guard guard(lock_);
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      threads_.push_back({std::jthread([task = std::move(task), done] {
                            task();
                            done->store(true);
                          }),
                          done});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void reap() {
    std::erase_if(threads_, [](const Entry& e) { return e.done->load(); });
  }

  std::mutex lock_;
  std::list<Entry> threads_;  // joined on a return from main; the app ends before that
};

}  // namespace

void spawn_task(std::function<void()> task) {
  static Pool pool;
  pool.push(std::move(task));
}

bool spawn_blocking(std::function<void()> task) {
  static BlockingThreads threads;
  return threads.start(std::move(task));
}

}  // namespace mivodesk_lib::runtime
