/*
 * Tests the Router's dispatch order, using a host with no windows and two services that log every
 * name offered to them. The allow list is checked first. Service names are then offered to each
 * service in the order added until one takes the name, and all other names go to the native
 * commands. The fixture checks that every call gets exactly one answer.
 */
#include "routing/router.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

using nlohmann::json;

// A shell without windows: the native commands that reach it find none.
class WindowlessHost : public Host {
 public:
  bool has_window(std::string_view) override { return false; }
  double window_scale(std::string_view) override { return 1.0; }
  void set_window_rect(std::string_view, Rect) override {}
  void show_window(std::string_view) override {}
  void hide_window(std::string_view) override {}
  void focus_window(std::string_view) override {}
  std::optional<Rect> work_area_at(Rect) override { return std::nullopt; }
  std::vector<MonitorArea> monitors() override { return {}; }
  std::optional<Rect> window_rect(std::string_view) override { return std::nullopt; }
  void emit_event_to(std::string_view, std::string_view, const json&) override {}
  // Records exit codes instead of exiting, so a test can check that quit_app asked for code 0.
  void request_exit(int code) override { exit_codes.push_back(code); }
  // Runs the task inline on the calling thread, so work handed here finishes before route()
  // returns.
  bool run_on_main_thread(std::function<void()> task) override {
    task();
    return true;
  }
  Result<void> spawn_task(std::function<void()> task) override {
    task();
    return {};
  }

  std::vector<int> exit_codes;
};

// A service that takes one name and records the arguments it was called with.
class RecordingService : public ShellService {
 public:
  RecordingService(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}

  // Logs every name offered, taken or not, and returns false so the router tries the next service.
  // When it takes the call, it answers with its own name, the window label and the args.
  bool call(const CallContext& ctx, const std::string& name, const json& args,
            Responder respond) override {
    log_.push_back(name_ + " saw " + name);
    if (name != name_) return false;
    respond(Answer::value({{"by", name_}, {"window", ctx.window_label}, {"args", args}}));
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    router.add_service(std::make_unique<RecordingService>("store:load", log));
    router.add_service(std::make_unique<RecordingService>("http:fetch", log));
  }

  // The responder counts its calls, and exactly one is expected. If no answer comes, an error
  // Answer of <no answer> is returned, so the test fails on the content.
  Answer route(const std::string& name, json args = json::object(),
               CallContext ctx = {"panel", "mivo://app"}) {
    std::optional<Answer> answer;
    int answers = 0;
    router.route(ctx, name, std::move(args), [&](Answer a) {
      ++answers;
      answer.emplace(std::move(a));
    });
    EXPECT_EQ(answers, 1) << name;
    return answer.value_or(Answer::error("<no answer>"));
  }

  WindowlessHost host;
  AppState state;
  Router router{host, state};
  std::vector<std::string> log;
};

TEST_F(RouterTest, ServiceNamesGoToTheFirstServiceThatTakesThem) {
  Answer a = route("http:fetch", {{"url", "https://mivo.im/"}}, {"pet", "mivo://app"});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(
      a.value(),
      (json{{"by", "http:fetch"}, {"window", "pet"}, {"args", {{"url", "https://mivo.im/"}}}}));
  // The log shows that store:load was asked first and declined before http:fetch took the name.
  EXPECT_EQ(log,
            (std::vector<std::string>{"store:load saw http:fetch", "http:fetch saw http:fetch"}));
}

TEST_F(RouterTest, ServicesGetAnObjectWhateverTheBody) {
  // A null, an array and a string body all reach the service as an empty object.
  for (const json& body : {json(nullptr), json::array({1}), json("text")}) {
    Answer a = route("store:load", body);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value()["args"], json::object()) << body.dump();
  }
}

TEST_F(RouterTest, TheAllowListComesFirst) {
  struct Case {
    CallContext ctx;
    std::string name;
  };
  // Each case breaks one condition of the allow list: the page origin, the window label or the
  // command name. The error text has the same form for all three.
  const Case refused[] = {
      {{"panel", "https://mivo.im"}, "store:load"},  // not one of the app's own pages
      {{"other", "mivo://app"}, "store:load"},       // not a granted window
      {{"panel", "mivo://app"}, "shell:secret"},     // not a granted command
  };
  for (const auto& c : refused) {
    Answer a = route(c.name, json::object(), c.ctx);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Command " + c.name + " not allowed by ACL");
  }
  EXPECT_TRUE(log.empty()) << "a refused call reached a service";
}

TEST_F(RouterTest, AGrantedCommandNoServiceTakes) {
  Answer a = route("tray:new");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Command tray:new is not available in this shell");
}

TEST_F(RouterTest, OtherNamesGoToTheNativeCommands) {
  Answer quit = route("quit_app", json(nullptr), {"pet", "mivo://app"});
  ASSERT_TRUE(quit.ok()) << quit.error();
  EXPECT_EQ(host.exit_codes, std::vector<int>{0});

  // Native command names are matched with case taken into account.
  Answer unknown = route("Quit_app");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Command Quit_app not found");

  // The commands see the body as it came, without the services' object rule.
  Answer refused = route("check_local_server", json::array());
  ASSERT_FALSE(refused.ok());
  // The array body reaches check_local_server unchanged and fails on the missing key port, where a
  // service would have seen an empty object.
  EXPECT_EQ(refused.error(),
            "invalid args `port` for command `check_local_server`: command check_local_server "
            "missing required key port");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace mivodesk_lib
