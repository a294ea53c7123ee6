#include "runtime/task_runtime.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace mivodesk_lib::runtime {
namespace {

using namespace std::chrono_literals;

// Starts real threads until `allowed` have started, then fails as the system
// does when a process may have no more threads.
struct LimitedStart {
  std::shared_ptr<std::atomic<int>> allowed;
  Result<std::jthread> operator()(std::function<void(std::stop_token)> body) const {
    if (allowed->fetch_sub(1) <= 0) {
      return Result<std::jthread>::error("unable to start a worker thread: out of threads");
    }
    return start_thread(std::move(body));
  }
};

ThreadStart limited(int allowed) {
  return LimitedStart{std::make_shared<std::atomic<int>>(allowed)};
}

TEST(TaskPool, ATaskThatNoThreadCanRunIsRefusedWithTheReason) {
  TaskPool pool(8, limited(0));
  bool ran = false;
  auto pushed = pool.push([&] { ran = true; });
  ASSERT_FALSE(pushed.ok());
  EXPECT_EQ(pushed.error(), "unable to start a worker thread: out of threads");
  EXPECT_FALSE(ran);
}

TEST(TaskPool, WhenThePoolCannotGrowATaskWaitsForABusyWorker) {
  TaskPool pool(8, limited(1));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first_running;
  ASSERT_TRUE(pool.push([&] {
                    first_running.set_value();
                    released.wait();
                  })
                  .ok());
  first_running.get_future().wait();

  // No second worker can start; the one busy worker takes the task later.
  std::promise<void> second;
  ASSERT_TRUE(pool.push([&] { second.set_value(); }).ok());
  auto second_done = second.get_future();
  EXPECT_EQ(second_done.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(second_done.wait_for(10s), std::future_status::ready);
}

// The real start, in a child process that may start no thread: the system's
// refusal becomes the failure, and no exception leaves the pool.
TEST(TaskPool, TheSystemsRefusalOfAThreadIsAFailureNotAnException) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not start threads in a forked child";
#else
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The limit holds only for a user without the right to exceed it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(4);
    TaskPool pool(8);
    auto pushed = pool.push([] {});
    const bool named =
        !pushed.ok() && pushed.error().rfind("unable to start a worker thread: ", 0) == 0;
    _exit(named ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace mivodesk_lib::runtime
