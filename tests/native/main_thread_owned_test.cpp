#include "runtime/main_thread_owned.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "services/http_exchange.h"

namespace mivodesk_lib::runtime {
namespace {

// Stands for a web engine object: it records the thread it is released on,
// and, like the bridge's reply holder, checks that it is the main thread.
struct EngineObject {
  explicit EngineObject(std::optional<std::thread::id>& released_on) : released_on_(released_on) {}
  ~EngineObject() {
    expect_main_thread("a test's engine object released");
    released_on_ = std::this_thread::get_id();
  }
  std::optional<std::thread::id>& released_on_;
};

void drain_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The order that crashed the app at start-up: a transfer answers the head from
// its worker, the main thread settles the page's promise and lets go of its
// copies, and only then does the worker drop the waiter it delivered to. The
// reply must still be released on the main thread.
TEST(MainThreadOwned, APageReplyIsReleasedOnTheMainThreadWhoeverGoesLast) {
  init_main_thread();
  std::optional<std::thread::id> released_on;
  std::optional<Answer> settled;
  std::thread::id settled_on;
  {
    auto reply = std::make_shared<EngineObject>(released_on);
    http::Exchange exchange;
    Responder respond = respond_on_main_thread([reply, &settled, &settled_on](Answer answer) {
      settled = std::move(answer);
      settled_on = std::this_thread::get_id();
    });
    reply.reset();  // the settling function holds the only reference now
    exchange.await_head(respond);

    std::promise<void> answered;
    std::promise<void> main_done;
    // The worker's copy stands for the one a transfer still holds while the
    // main thread answers.
    std::thread worker([&, held = std::move(respond)]() mutable {
      exchange.deliver_head({200, "OK", "http://127.0.0.1/", {}});
      answered.set_value();
      main_done.get_future().wait();
      held = nullptr;  // the last copy goes here, off the main thread
    });
    answered.get_future().wait();
    drain_main_loop();
    ASSERT_TRUE(settled && settled->ok());
    EXPECT_EQ(settled_on, std::this_thread::get_id());
    EXPECT_FALSE(released_on.has_value());
    main_done.set_value();
    worker.join();
  }
  // Handed to the main thread, not released on the worker.
  EXPECT_FALSE(released_on.has_value());
  drain_main_loop();
  ASSERT_TRUE(released_on.has_value());
  EXPECT_EQ(*released_on, std::this_thread::get_id());
}

// A Responder answered twice settles once; one that is never answered still
// releases what it holds on the main thread.
TEST(MainThreadOwned, SettlesOnceAndReleasesUnansweredOnTheMainThread) {
  init_main_thread();
  std::optional<std::thread::id> released_on;
  std::optional<std::thread::id> unanswered_released_on;
  int settled = 0;
  Responder respond = respond_on_main_thread(
      [reply = std::make_shared<EngineObject>(released_on), &settled](Answer) { ++settled; });
  Responder unanswered = respond_on_main_thread(
      [reply = std::make_shared<EngineObject>(unanswered_released_on)](Answer) {});
  std::thread([respond = std::move(respond), unanswered = std::move(unanswered)]() mutable {
    respond(Answer::value(1));
    respond(Answer::value(2));
  }).join();
  EXPECT_FALSE(released_on.has_value());
  EXPECT_FALSE(unanswered_released_on.has_value());
  drain_main_loop();
  EXPECT_EQ(settled, 1);
  ASSERT_TRUE(released_on && unanswered_released_on);
  EXPECT_EQ(*released_on, std::this_thread::get_id());
  EXPECT_EQ(*unanswered_released_on, std::this_thread::get_id());
}

// The app ends with a page's answer still queued for the main thread, its
// settling function holding the last copy of an engine object: closing the
// queue releases it there, and does not hang (it once deadlocked the quit).
TEST(MainThreadOwned, AnAnswerStillQueuedAtTheEndIsReleasedWhenTheQueueCloses) {
  std::optional<std::thread::id> released_on;
  std::thread::id main_id;
  std::promise<void> closed;
  // A thread of its own stands for the main thread, so that a hang fails the
  // test instead of stopping the whole run.
  std::thread main_thread([&] {
    init_main_thread();
    main_id = std::this_thread::get_id();
    Responder respond =
        respond_on_main_thread([reply = std::make_shared<EngineObject>(released_on)](Answer) {});
    std::thread([respond = std::move(respond)]() mutable {
      respond(Answer::value(1));  // queued for the main thread, which never turns
      respond = nullptr;          // the queued task now holds the only copy
    }).join();
    close_main_thread_queue();
    closed.set_value();
  });
  if (closed.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    main_thread.detach();
    FAIL() << "closing the main-thread queue hung";
  }
  main_thread.join();
  ASSERT_TRUE(released_on.has_value());
  EXPECT_EQ(*released_on, main_id);
  init_main_thread();  // for the tests that follow
}

// Where checks are on (debug builds, the test build), an engine object
// released off the main thread ends the process at once.
TEST(MainThreadOwnedDeathTest, AReleaseOffTheMainThreadEndsTheProcess) {
  if (!main_thread_checks_enabled()) GTEST_SKIP() << "checks are off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        init_main_thread();
        std::thread([] { expect_main_thread("a reply released"); }).join();
      },
      "main-thread object used off the main thread: a reply released");
}

}  // namespace
}  // namespace mivodesk_lib::runtime
