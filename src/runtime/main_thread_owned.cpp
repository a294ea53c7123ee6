#include "runtime/main_thread_owned.h"

#include <atomic>

namespace mivodesk_lib::runtime {
namespace {

// What the copies of one Responder share: the settling function, called on
// the main thread at most once.
struct Settlement {
  explicit Settlement(std::function<void(Answer)> fn) : settle(std::move(fn)) {}
  ~Settlement() { expect_main_thread("a page call's pending answer released"); }
  Settlement(const Settlement&) = delete;
  Settlement& operator=(const Settlement&) = delete;

  std::function<void(Answer)> settle;
  std::atomic<bool> answered{false};
};

}  // namespace

Responder respond_on_main_thread(std::function<void(Answer)> settle) {
  auto settlement = make_main_thread_shared<Settlement>(std::move(settle));
  return [settlement](Answer answer) {
    if (settlement->answered.exchange(true)) return;
    run_on_main_thread([settlement, answer = std::move(answer)]() mutable {
      expect_main_thread("a page call answered");
      settlement->settle(std::move(answer));
    });
  };
}

}  // namespace mivodesk_lib::runtime
