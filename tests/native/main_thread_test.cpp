#include "runtime/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "runtime/task_runtime.h"

namespace mivodesk_lib::runtime {
namespace {

TEST(MainThreadQueue, RunsAtOnceOnTheMainThread) {
  init_main_thread();
  bool ran = false;
  EXPECT_TRUE(run_on_main_thread([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(MainThreadQueue, PostsFromOtherThreadsInOrder) {
  init_main_thread();
  std::vector<int> seen;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      EXPECT_FALSE(on_main_thread());
      run_on_main_thread([&seen, i] { seen.push_back(i); });
    }
  });
  poster.join();
  EXPECT_TRUE(seen.empty());  // nothing runs until the loop turns
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(TaskRuntime, RunsTasksOffTheMainThread) {
  init_main_thread();
  std::atomic<int> done{0};
  std::atomic<bool> any_on_main{false};
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(spawn_task([&] {
                  if (on_main_thread()) any_on_main = true;
                  run_on_main_thread([&] { ++done; });
                }).ok());
  }
  while (done < 16) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(any_on_main);
}

TEST(TaskRuntime, BlockedTasksDoNotHoldUpALaterOne) {
  // Twenty tasks stuck on slow input/output, then one that must still run.
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> blocked{0};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(spawn_task([&] {
                  ++blocked;
                  {
                    std::unique_lock guard(lock);
                    cv.wait(guard, [&] { return release; });
                  }
                  // The count drops only once the lock is released: the test returns, and
                  // its mutex goes away, as soon as the count reaches zero.
                  --blocked;
                }).ok());
  }
  std::promise<void> ran;
  ASSERT_TRUE(spawn_task([&] { ran.set_value(); }).ok());
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  {
    std::lock_guard guard(lock);
    release = true;
  }
  cv.notify_all();
  while (blocked > 0) std::this_thread::yield();
}

}  // namespace
}  // namespace mivodesk_lib::runtime
