/*
 * Exercises the command dispatcher, the tray handlers and the panel close hook against a Host that
 * records each window call as text in `calls`. Each test sends a call through `call`, which
 * records the answer among the window calls when it arrives on the main thread. It then runs
 * `drain` so that work posted from a worker reaches the shell, and compares the recorded sequence.
 * The fixture's `host` and `AppState` are the shared state, and `TearDown` fails any test in which
 * window work ran off the thread that built the host.
 */
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "commands/panel.h"
#include "commands/tray_actions.h"
#include "config/build_settings.h"

namespace mivodesk_lib {
namespace {

// A shell stand-in that records window calls as text. The thread that builds it
// is the main thread: the queue runs tasks at once there and keeps tasks from
// other threads until `drain`. Tasks are spawned on a fresh thread and joined,
// so a toggle has answered and posted its work when dispatch returns.
class FakeHost : public Host {
 public:
  bool has_window(std::string_view label) override {
    check_main();
    return windows.count(std::string(label)) > 0;
  }
  double window_scale(std::string_view) override {
    check_main();
    return scale;
  }
  void set_window_rect(std::string_view label, Rect r) override {
    record(std::string("rect ") + std::string(label) + " " + std::to_string(r.x) + "," +
           std::to_string(r.y) + "," + std::to_string(r.width) + "," + std::to_string(r.height));
  }
  void show_window(std::string_view label) override {
    if (label == "panel") panel_visible = true;
    record("show " + std::string(label));
  }
  void hide_window(std::string_view label) override {
    if (label == "panel") panel_visible = false;
    record("hide " + std::string(label));
  }
  void focus_window(std::string_view label) override { record("focus " + std::string(label)); }
  std::optional<Rect> work_area_at(Rect r) override {
    check_main();
    areas_asked.push_back(r);
    return work_area;
  }
  std::vector<MonitorArea> monitors() override {
    check_main();
    return monitor_list;
  }
  std::optional<Rect> window_rect(std::string_view label) override {
    check_main();
    // Only the pet window has a rectangle, and only while "pet" is in `windows`, so either
    // clearing `pet_rect` or erasing the window models a pet with nothing to measure.
    return label == "pet" && windows.count("pet") > 0 ? pet_rect : std::nullopt;
  }
  void emit_event_to(std::string_view label, std::string_view event,
                     const nlohmann::json& payload) override {
    record("event " + std::string(label) + " " + std::string(event) + " " + payload.dump());
  }
  void request_exit(int code) override { record("exit " + std::to_string(code)); }

  // On the main thread the task runs inline, so work that a handler posts there appears in `calls`
  // before the handler returns. From a worker the task waits in the queue until `drain`.
  bool run_on_main_thread(std::function<void()> task) override {
    if (std::this_thread::get_id() == main_id) {
      task();
      return true;
    }
    std::lock_guard guard(lock);
    queue.push_back(std::move(task));
    return true;
  }
  // With `spawn_failure` set the task never runs and the dispatcher gets this text, which the
  // toggle test expects back prefixed with the command name.
  Result<void> spawn_task(std::function<void()> task) override {
    if (spawn_failure) return Result<void>::error(*spawn_failure);
    std::thread(std::move(task)).join();
    return {};
  }

  // Runs queued tasks in order on the calling thread until the queue is empty. The lock is held
  // only to pop each task, so no task runs under it, and anything queued meanwhile is run before
  // returning.
  void drain() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard guard(lock);
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
    }
  }

  // Every recorded call goes through check_main, so a window call made from a worker is counted
  // and fails the test in TearDown.
  void record(std::string call) {
    check_main();
    calls.push_back(std::move(call));
  }
  void check_main() {
    if (std::this_thread::get_id() != main_id) off_main_calls++;
  }

  // Both windows exist by default; tests erase one to model a shell without that window.
  std::set<std::string> windows{"pet", "panel"};
  double scale = 1.0;
  std::optional<Rect> work_area;          // none: the shell knows no monitor
  std::vector<MonitorArea> monitor_list;  // none: the shell knows no monitor
  std::optional<Rect> pet_rect;           // the pet window's outer rectangle
  // Every rectangle passed to work_area_at, in order, so a test can see which pet rectangle was
  // asked about and that nothing was asked before `drain`.
  std::vector<Rect> areas_asked;
  std::vector<std::string> calls;
  // Atomic because a worker may increment it while the main thread reads it in TearDown.
  std::atomic<int> off_main_calls{0};
  // Follows only show and hide of "panel", apart from `state.panel_open`, so tests can tell the
  // flag from what the window did.
  bool panel_visible = false;
  std::optional<std::string> spawn_failure;  // set: no task can start

 private:
  // Set when the fixture constructs `host` on the test thread, which makes the test body the main
  // thread for run_on_main_thread and check_main.
  std::thread::id main_id = std::this_thread::get_id();
  std::mutex lock;
  std::deque<std::function<void()>> queue;
};

class Commands : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(host.off_main_calls, 0) << "window work off the main thread";
  }

  // `taken` is dispatch_command's return, `answers` counts callback calls so a double answer
  // shows, and `on_main` holds the thread of the last answer.
  struct Reply {
    bool taken = false;
    int answers = 0;
    std::optional<Answer> answer;
    bool on_main = false;
  };

  // Sends one call with its arguments as JSON text. The answer is recorded
  // among the window calls so tests can see what happened before it.
  Reply call(const std::string& name, const char* args = "{}") {
    ArgsBody body = nlohmann::json::parse(args);
    // Held in a shared_ptr that the callback captures by value, so whichever thread answers can
    // write to it; spawn_task joins, so every answer is in before `*reply` is copied out.
    auto reply = std::make_shared<Reply>();
    const auto main_id = std::this_thread::get_id();
    reply->taken = dispatch_command(host, state, name, std::move(body), [=, this](Answer a) {
      reply->answers++;
      reply->on_main = std::this_thread::get_id() == main_id;
      // Pushed directly and only on the main thread, so an answer from the toggle's worker leaves
      // `calls` untouched.
      if (reply->on_main) host.calls.push_back("answer");
      reply->answer.emplace(std::move(a));
    });
    return *reply;
  }

  std::string error_of(const std::string& name, const char* args) {
    Reply r = call(name, args);
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(r.answers, 1);
    // Returns a marker rather than an empty string, so a call that succeeds fails the comparison
    // with a readable value.
    if (!r.answer || r.answer->ok()) return "<no error>";
    return r.answer->error();
  }

  void expect_null(const Reply& r) {
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(r.answers, 1);
    // ASSERT stops the test before value() is read when there is no answer or it is an error.
    ASSERT_TRUE(r.answer && r.answer->ok()) << (r.answer ? r.answer->error() : "no answer");
    EXPECT_TRUE(r.answer->value().is_null());
  }

  // With no work area known, the panel goes above and centred: x = 100 + 160/2 - 380/2 = -10, and
  // with an 8-pixel gap at scale 1, y = 600 - 520 - 8 = 72, which is kOpened's rectangle.
  static constexpr const char* kPet = R"({"petX":100,"petY":600,"petW":160,"petH":200,"scale":1})";
  static constexpr const char* kOpened[] = {"rect panel -10,72,380,520", "show panel",
                                            "focus panel"};

  FakeHost host;
  AppState state;
};

// An unrecognised name is not taken, so the callback never runs and nothing reaches the shell.
TEST_F(Commands, TakesOnlyTheSixExactNames) {
  for (const char* name : {"Quit_app", "QUIT_APP", "quit_app ", "", "move_pet"}) {
    Reply r = call(name);
    EXPECT_FALSE(r.taken) << name;
    EXPECT_EQ(r.answers, 0) << name;
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Commands, QuitAppRequestsExitAndAnswersNull) {
  // Exit is requested with code 0 on the main thread before the answer, as the recorded order
  // shows.
  expect_null(call("quit_app", "[1]"));  // takes no arguments, so any body does
  EXPECT_EQ(host.calls, (std::vector<std::string>{"exit 0", "answer"}));
}

// A toggle whose task cannot start (no thread for it) is answered with the
// reason at once, and nothing else happens.
TEST_F(Commands, ToggleWithoutAThreadAnswersWhyAndChangesNothing) {
  host.spawn_failure = "unable to start a worker thread: Resource temporarily unavailable";
  Reply r = call("toggle_pet_panel", kPet);
  EXPECT_TRUE(r.taken);
  EXPECT_EQ(r.answers, 1);
  ASSERT_TRUE(r.answer && !r.answer->ok());
  EXPECT_EQ(r.answer->error(),
            "toggle_pet_panel: unable to start a worker thread: Resource temporarily unavailable");
  // Draining shows that the refused toggle posted no window work either.
  host.drain();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"answer"}));
  EXPECT_FALSE(state.panel_open);
}

TEST_F(Commands, ArgumentErrors) {
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  // Keys are checked in a fixed order and the first failure is reported, so {"x":10.5,"y":3} names
  // x. An array body has no keys and reads as a missing x.
  const Case errors[] = {
      {"move_pet_window", "{}",
       "invalid args `x` for command `move_pet_window`: command move_pet_window missing required "
       "key x"},
      {"move_pet_window", R"({"x":10.5,"y":3})",
       "invalid args `x` for command `move_pet_window`: invalid type: floating point `10.5`, "
       "expected i32"},
      {"move_pet_window", R"({"x":1})",
       "invalid args `y` for command `move_pet_window`: command move_pet_window missing required "
       "key y"},
      {"move_pet_window", R"({"x":1,"y":[]})",
       "invalid args `y` for command `move_pet_window`: invalid type: sequence, expected i32"},
      {"move_pet_window", "[1,2]",
       "invalid args `x` for command `move_pet_window`: command move_pet_window missing required "
       "key x"},
      {"check_local_server", "{}",
       "invalid args `port` for command `check_local_server`: command check_local_server missing "
       "required key port"},
      {"check_local_server", R"({"port":70000})",
       "invalid args `port` for command `check_local_server`: invalid value: integer `70000`, "
       "expected u16"},
      {"check_local_server", R"({"port":"18789"})",
       "invalid args `port` for command `check_local_server`: invalid type: string \"18789\", "
       "expected u16"},
      {"toggle_pet_panel", "{}",
       "invalid args `petX` for command `toggle_pet_panel`: command toggle_pet_panel missing "
       "required key petX"},
      {"toggle_pet_panel", R"({"petX":100,"petY":600,"petW":-1,"petH":200,"scale":1})",
       "invalid args `petW` for command `toggle_pet_panel`: invalid value: integer `-1`, expected "
       "u32"},
      {"toggle_pet_panel", R"({"petX":100,"petY":600,"petW":160,"petH":200,"scale":null})",
       "invalid args `scale` for command `toggle_pet_panel`: invalid type: null, expected f64"},
  };
  for (const Case& c : errors) EXPECT_EQ(error_of(c.name, c.args), c.error) << c.args;
  // Draining first lets posted work show up, so the loop also catches work queued by a refused
  // toggle.
  host.drain();
  for (const auto& c : host.calls) EXPECT_EQ(c, "answer") << "a refused call did window work";
  EXPECT_FALSE(state.panel_open);
}

TEST_F(Commands, MovePetWindowSizesAtTheWindowScaleBeforeAnswering) {
  // At scale 1.25 the 160 x 200 pet becomes 200 x 250; with no monitors listed, the asked place is
  // kept as given and the extra key z is ignored.
  host.scale = 1.25;
  expect_null(call("move_pet_window", R"({"x":-500,"y":3000,"z":"ignored"})"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"rect pet -500,3000,200,250", "answer"}));
}

// A 1280 x 800 laptop screen less a 32-pixel tray along its bottom.
constexpr MonitorArea kLaptop{{0, 0, 1280, 800}, {0, 0, 1280, 768}};

// Builds the text FakeHost records for the placement event sent to the pet page, with x before y
// as the JSON dump writes them.
std::string placed_event(int x, int y) {
  return std::string("event pet ") + build_settings::kPetPlacedEvent +
         " {\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

TEST_F(Commands, MovePetWindowKeepsThePetOnAMonitorAndTellsThePage) {
  host.monitor_list = {kLaptop};
  // 5000,5000 is off the laptop, so the pet goes whole onto its work area: 1280 - 160 = 1120 and
  // 768 - 200 = 568, and the page is told before the answer.
  expect_null(call("move_pet_window", R"({"x":5000,"y":5000})"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"rect pet 1120,568,160,200",
                                                  placed_event(1120, 568), "answer"}));
  host.calls.clear();
  // A place mostly on the screen is the user's: moved as asked, nothing to tell.
  expect_null(call("move_pet_window", R"({"x":1100,"y":-50})"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"rect pet 1100,-50,160,200", "answer"}));
  host.calls.clear();
  // Extreme coordinates do not overflow: x ends at 1120 and y at the work area's top, 0.
  expect_null(call("move_pet_window", R"({"x":2147483647,"y":-2147483648})"));
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"rect pet 1120,0,160,200", placed_event(1120, 0), "answer"}));
}

TEST_F(Commands, TrayShowBringsAnUnreachablePetBackBeforeShowingIt) {
  host.monitor_list = {kLaptop};
  // Only 10 x 10 pixels of this rectangle lie on the monitor, so the pet is moved to 1120,568 and
  // the page told before it is shown.
  host.pet_rect = Rect{1270, 790, 160, 200};
  handle_tray_menu_event(host, "show");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"rect pet 1120,568,160,200",
                                                  placed_event(1120, 568), "show pet"}));
  host.calls.clear();
  // A left click does the same; a pet in sight is only shown.
  host.pet_rect = Rect{1100, 650, 160, 200};
  handle_tray_icon_event(host, TrayIconEvent::kClick, TrayButton::kLeft);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"show pet"}));
  host.calls.clear();
  // Without a native window or without monitors there is nothing to measure.
  host.pet_rect.reset();
  handle_tray_menu_event(host, "show");
  host.pet_rect = Rect{5000, 5000, 160, 200};
  host.monitor_list.clear();
  handle_tray_menu_event(host, "show");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"show pet", "show pet"}));
}

TEST_F(Commands, MovePetWindowWithoutPetWindowStillAnswersNull) {
  // Without the pet window the call still succeeds, but no rectangle is set and no event is sent.
  host.windows.erase("pet");
  expect_null(call("move_pet_window", R"({"x":1,"y":2})"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"answer"}));
}

TEST_F(Commands, ToggleAnswersFromAWorkerAndQueuesItsWindowWork) {
  // Scale 2 makes the panel 760 x 1040 with a 16-pixel gap. Above would start at 800 - 1040 - 16 <
  // 0, so it goes below at 800 + 250 + 16 = 1066, with x = 1000 + 100 - 380 = 720.
  Reply r = call("toggle_pet_panel", R"({"petX":1000,"petY":800,"petW":200,"petH":250,"scale":2})");
  expect_null(r);
  // The answer came from the worker, so it is not in `calls`, yet the flag is already set before
  // any window work runs.
  EXPECT_FALSE(r.on_main);
  EXPECT_TRUE(state.panel_open);
  EXPECT_TRUE(host.calls.empty()) << "window work must wait for the main thread";
  host.drain();
  // An integer scale is a double like any other; move and size, show, focus, in that order.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"rect panel 720,1066,760,1040", "show panel",
                                                  "focus panel"}));
}

// The work area is the shell's to tell, on the main thread, for the pet's
// rectangle as the toggle gives it; the opening keeps the panel on it.
TEST_F(Commands, ToggleKeepsThePanelOnThePetsWorkArea) {
  host.work_area = Rect{0, 0, 1280, 800};
  call("toggle_pet_panel", R"({"petX":560,"petY":520,"petW":160,"petH":200,"scale":1})");
  EXPECT_TRUE(host.areas_asked.empty()) << "monitors must be asked on the main thread";
  host.drain();
  // The pet rectangle is asked about once, during drain, exactly as the toggle received it.
  EXPECT_EQ(host.areas_asked, (std::vector<Rect>{{560, 520, 160, 200}}));
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"rect panel 728,280,380,520", "show panel", "focus panel"}));
  call("toggle_pet_panel", kPet);
  host.drain();
  call("toggle_pet_panel", R"({"petX":1120,"petY":300,"petW":160,"petH":200,"scale":1})");
  host.drain();
  // Index 4 is the third toggle's placement after three opening calls and one hide. A pet at the
  // right edge gets the panel on its left, 1120 - 8 - 380 = 732, centred on it at 300 + 100 - 260
  // = 140.
  EXPECT_EQ(host.calls.at(4), "rect panel 732,140,380,520");
}

TEST_F(Commands, TogglesAlternateAndReopenAtThePetsNewPlace) {
  call("toggle_pet_panel", kPet);
  host.drain();
  call("toggle_pet_panel", kPet);
  host.drain();
  EXPECT_FALSE(state.panel_open);
  // petY 527 leaves no room above (527 - 528 = -1), so the reopened panel goes below at 527 + 200
  // + 8 = 735.
  call("toggle_pet_panel", R"({"petX":100,"petY":527,"petW":160,"petH":200,"scale":1})");
  host.drain();
  EXPECT_TRUE(state.panel_open);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{kOpened[0], kOpened[1], kOpened[2], "hide panel",
                                      "rect panel -10,735,380,520", "show panel", "focus panel"}));
}

TEST_F(Commands, ToggleWithoutPanelWindowStillFlipsTheFlag) {
  host.windows.erase("panel");
  // The flag alternates and every toggle is answered, though no window call is recorded.
  for (bool open : {true, false, true}) {
    expect_null(call("toggle_pet_panel", kPet));
    host.drain();
    EXPECT_EQ(state.panel_open, open);
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Commands, ClosePetPanelLeavesAPanelItDidNotOpen) {
  // close_pet_panel goes by the flag, so with `state.panel_open` false it answers without hiding.
  host.panel_visible = true;  // shown by something other than a toggle
  expect_null(call("close_pet_panel"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"answer"}));
  EXPECT_TRUE(host.panel_visible);
}

TEST_F(Commands, ClosePetPanelHidesBeforeAnsweringAndTheNextToggleOpens) {
  call("toggle_pet_panel", kPet);
  host.drain();
  host.calls.clear();
  expect_null(call("close_pet_panel"));
  // Unlike a toggle, a close hides and answers on the main thread, in that order.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hide panel", "answer"}));
  EXPECT_FALSE(state.panel_open);
  call("toggle_pet_panel", kPet);
  host.drain();
  EXPECT_TRUE(state.panel_open);
  EXPECT_TRUE(host.panel_visible);
}

TEST_F(Commands, CloseHookHidesAndClearsTheFlag) {
  call("toggle_pet_panel", kPet);
  host.drain();
  // The close hook clears the flag, so the following toggle shows rather than hides.
  handle_panel_close_request(host, state);
  EXPECT_FALSE(state.panel_open);
  EXPECT_FALSE(host.panel_visible);
  call("toggle_pet_panel", kPet);  // opens again rather than hiding
  host.drain();
  EXPECT_TRUE(host.panel_visible);
}

// A close on the main thread hides at once, ahead of a show that a toggle has
// already queued; that show must not bring the panel back.
TEST_F(Commands, CloseOvertakingAQueuedShowLeavesThePanelHidden) {
  call("toggle_pet_panel", kPet);
  expect_null(call("close_pet_panel"));
  host.drain();
  EXPECT_FALSE(state.panel_open);
  EXPECT_FALSE(host.panel_visible);

  // The same race, with the close hook in place of the close command.
  call("toggle_pet_panel", kPet);
  handle_panel_close_request(host, state);
  host.drain();
  EXPECT_FALSE(state.panel_open);
  EXPECT_FALSE(host.panel_visible);
}

}  // namespace
}  // namespace mivodesk_lib
