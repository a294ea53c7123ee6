#include "services/event_hub.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivodesk_lib {
namespace {

struct Pushed {
  std::string window;
  std::string kind;
  nlohmann::json payload;
};

class RecordingPush : public PagePush {
 public:
  void push(const std::string& window, const std::string& kind,
            const nlohmann::json& payload) override {
    pushed.push_back({window, kind, payload});
  }
  std::vector<Pushed> pushed;
};

Answer call(EventHub& hub, const std::string& window, const std::string& name,
            const nlohmann::json& args) {
  std::optional<Answer> got;
  EXPECT_TRUE(hub.call({window, "mivo://app"}, name, args, [&](Answer a) { got = std::move(a); }));
  return got.value_or(Answer::error("no answer"));
}

TEST(EventHub, EmitReachesListenersOfEveryWindowAndEmitToOnlyItsTarget) {
  RecordingPush push;
  EventHub hub(push);
  const auto pet = call(hub, "pet", "event:listen", {{"event", "binding-updated"}}).value();
  const auto panel = call(hub, "panel", "event:listen", {{"event", "binding-updated"}}).value();
  call(hub, "panel", "event:listen", {{"event", "other"}});
  ASSERT_NE(pet, panel);

  EXPECT_TRUE(
      call(hub, "panel", "event:emit", {{"event", "binding-updated"}, {"payload", {}}}).ok());
  ASSERT_EQ(push.pushed.size(), 2u);
  EXPECT_EQ(push.pushed[0].window, "pet");
  EXPECT_EQ(push.pushed[0].kind, "event");
  EXPECT_EQ(push.pushed[0].payload["id"], pet);
  EXPECT_EQ(push.pushed[0].payload["event"], "binding-updated");
  EXPECT_EQ(push.pushed[1].window, "panel");

  push.pushed.clear();
  call(hub, "panel", "event:emit_to", {{"target", "pet"}, {"event", "binding-updated"}});
  ASSERT_EQ(push.pushed.size(), 1u);
  EXPECT_EQ(push.pushed[0].window, "pet");
}

TEST(EventHub, UnlistenStopsOnlyThatListenerOfThatWindow) {
  RecordingPush push;
  EventHub hub(push);
  const auto id = call(hub, "pet", "event:listen", {{"event", "e"}}).value();
  // Another window cannot remove the pet's listener.
  call(hub, "panel", "event:unlisten", {{"event", "e"}, {"eventId", id}});
  hub.emit("e", 1);
  EXPECT_EQ(push.pushed.size(), 1u);
  call(hub, "pet", "event:unlisten", {{"event", "e"}, {"eventId", id}});
  hub.emit("e", 2);
  EXPECT_EQ(push.pushed.size(), 1u);
}

TEST(EventHub, RefusesBadNamesAndIgnoresOtherCommands) {
  RecordingPush push;
  EventHub hub(push);
  for (const nlohmann::json& bad : {nlohmann::json(), nlohmann::json(""), nlohmann::json(3),
                                    nlohmann::json("a b"), nlohmann::json("x'y")}) {
    EXPECT_EQ(call(hub, "pet", "event:listen", {{"event", bad}}).error(), "invalid event name");
  }
  EXPECT_EQ(call(hub, "pet", "event:emit_to", {{"event", "e"}}).error(), "invalid target");
  EXPECT_FALSE(hub.call({"pet", "mivo://app"}, "window:show", {}, [](Answer) {}));
}

}  // namespace
}  // namespace mivodesk_lib
