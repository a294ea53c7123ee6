/*
 * Checks the hub that relays events between pages: pages call it with `event:listen`,
 * `event:unlisten`, `event:emit` and `event:emit_to`, and it delivers each event through a
 * PagePush. RecordingPush keeps every push in order, so tests can read which window got which
 * listener id and event. The ids that listen returns are what unlisten takes and what each pushed
 * payload carries as `id`. `page_gone` drops a window's listeners until its page listens again.
 */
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

// Keeps pushes in arrival order, so a test can check the order in which listeners are reached.
class RecordingPush : public PagePush {
 public:
  void push(const std::string& window, const std::string& kind,
            const nlohmann::json& payload) override {
    pushed.push_back({window, kind, payload});
  }
  std::vector<Pushed> pushed;
};

// Sends one call as coming from `window` with the app's origin and expects the hub to take the
// name. The answer must arrive before hub.call returns; otherwise the result is an error reading
// "no answer".
Answer call(EventHub& hub, const std::string& window, const std::string& name,
            const nlohmann::json& args) {
  std::optional<Answer> got;
  EXPECT_TRUE(hub.call({window, "mivo://app"}, name, args, [&](Answer a) { got = std::move(a); }));
  return got.value_or(Answer::error("no answer"));
}

TEST(EventHub, EmitReachesListenersOfEveryWindowAndEmitToOnlyItsTarget) {
  RecordingPush push;
  EventHub hub(push);
  // Each listen answers with an id, and the two windows get different ones.
  const auto pet = call(hub, "pet", "event:listen", {{"event", "binding-updated"}}).value();
  const auto panel = call(hub, "panel", "event:listen", {{"event", "binding-updated"}}).value();
  call(hub, "panel", "event:listen", {{"event", "other"}});
  ASSERT_NE(pet, panel);

  // The emit reaches both binding-updated listeners in the order they were registered, including
  // the emitting window's own, and skips the listener for "other", hence exactly two pushes.
  EXPECT_TRUE(
      call(hub, "panel", "event:emit", {{"event", "binding-updated"}, {"payload", {}}}).ok());
  ASSERT_EQ(push.pushed.size(), 2u);
  EXPECT_EQ(push.pushed[0].window, "pet");
  EXPECT_EQ(push.pushed[0].kind, "event");
  // The payload carries the receiving listener's id, so a page can tell which of its listeners the
  // event is for.
  EXPECT_EQ(push.pushed[0].payload["id"], pet);
  EXPECT_EQ(push.pushed[0].payload["event"], "binding-updated");
  EXPECT_EQ(push.pushed[1].window, "panel");

  push.pushed.clear();
  // emit_to with target pet pushes only to the pet's listener, though the panel listens for the
  // same event.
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
  // Native code can emit directly through hub.emit, without a page call.
  hub.emit("e", 1);
  EXPECT_EQ(push.pushed.size(), 1u);
  call(hub, "pet", "event:unlisten", {{"event", "e"}, {"eventId", id}});
  hub.emit("e", 2);
  EXPECT_EQ(push.pushed.size(), 1u);
}

TEST(EventHub, ListenersOfAPageThatIsGoneAreDropped) {
  RecordingPush push;
  EventHub hub(push);
  call(hub, "pet", "event:listen", {{"event", "binding-updated"}});
  const auto panel = call(hub, "panel", "event:listen", {{"event", "binding-updated"}}).value();
  // The pet page reloads (or its web process is lost and the page comes back)
  // and listens again, as every new page does.
  hub.page_gone("pet");
  const auto again = call(hub, "pet", "event:listen", {{"event", "binding-updated"}}).value();

  hub.emit("binding-updated", nlohmann::json::object());
  ASSERT_EQ(push.pushed.size(), 2u);
  EXPECT_EQ(push.pushed[0].window, "panel");
  EXPECT_EQ(push.pushed[0].payload["id"], panel);
  EXPECT_EQ(push.pushed[1].window, "pet");
  EXPECT_EQ(push.pushed[1].payload["id"], again);
}

// Every argument is read by the one argument reader: a missing or mistyped
// one is named with its command, as the native commands name theirs.
TEST(EventHub, RefusesBadArgumentsNamingTheArgumentAndTheCommand) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  };
  // Null counts as missing; a wrong type, an empty name or a name with other characters is
  // refused, each message naming the key and the command.
  const Case cases[] = {
      {"event:listen", nlohmann::json::object(),
       "invalid args `event` for command `event:listen`: command event:listen missing required "
       "key event"},
      {"event:listen",
       {{"event", nullptr}},
       "invalid args `event` for command `event:listen`: command event:listen missing required "
       "key event"},
      {"event:listen",
       {{"event", 3}},
       "invalid args `event` for command `event:listen`: invalid type: number, expected a string"},
      {"event:listen",
       {{"event", ""}},
       "invalid args `event` for command `event:listen`: invalid value: string \"\", expected an "
       "event name of letters, digits, -, /, : and _"},
      {"event:listen",
       {{"event", "a b"}},
       "invalid args `event` for command `event:listen`: invalid value: string \"a b\", expected "
       "an event name of letters, digits, -, /, : and _"},
      {"event:emit",
       {{"event", "x'y"}},
       "invalid args `event` for command `event:emit`: invalid value: string \"x'y\", expected an "
       "event name of letters, digits, -, /, : and _"},
      {"event:emit_to",
       {{"event", "e"}},
       "invalid args `target` for command `event:emit_to`: command event:emit_to missing required "
       "key target"},
      {"event:emit_to",
       {{"event", "e"}, {"target", true}},
       "invalid args `target` for command `event:emit_to`: invalid type: boolean, expected a "
       "string"},
      {"event:unlisten",
       {{"event", "e"}},
       "invalid args `eventId` for command `event:unlisten`: command event:unlisten missing "
       "required key eventId"},
      {"event:unlisten",
       {{"event", "e"}, {"eventId", -1}},
       "invalid args `eventId` for command `event:unlisten`: invalid value: integer `-1`, expected "
       "u64"},
      {"event:unlisten",
       {{"event", "e"}, {"eventId", 1.5}},
       "invalid args `eventId` for command `event:unlisten`: invalid type: floating point `1.5`, "
       "expected u64"},
  };
  RecordingPush push;
  EventHub hub(push);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(hub, "pet", c.command, c.args).error(), c.error);
  }
  // No refused call pushed anything.
  EXPECT_TRUE(push.pushed.empty());
  // A name the hub does not handle is not taken, so call returns false.
  EXPECT_FALSE(hub.call({"pet", "mivo://app"}, "window:show", {}, [](Answer) {}));
}

}  // namespace
}  // namespace mivodesk_lib
