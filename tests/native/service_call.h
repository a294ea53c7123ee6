#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/service.h"

namespace mivodesk_lib::testing {

// A call that has been made and may still be waiting for its answer, which
// can come from any thread.
class PendingCall {
 public:
  PendingCall(ShellService& service, const CallContext& ctx, const std::string& name,
              const nlohmann::json& args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    answer_ = promise->get_future();
    handled_ =
        service.call(ctx, name, args, [promise](Answer a) { promise->set_value(std::move(a)); });
  }

  bool handled() const { return handled_; }
  bool settled() { return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // The answer; a call that never settles fails the test instead of hanging.
  Answer get() {
    if (answer_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the call was never answered";
      return Answer::error("<no answer>");
    }
    return answer_.get();
  }

 private:
  std::future<Answer> answer_;
  bool handled_ = false;
};

inline Answer call(ShellService& service, const std::string& name, const nlohmann::json& args,
                   const CallContext& ctx = {"panel", "mivo://app"}) {
  PendingCall pending(service, ctx, name, args);
  EXPECT_TRUE(pending.handled()) << name;
  return pending.get();
}

}  // namespace mivodesk_lib::testing
