#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keep_alive_server.h"
#include "service_call.h"
#include "services/http_exchange.h"
#include "services/http_service.h"
#include "services/http_text.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;
using testing::call;
using testing::KeepAliveServer;
using testing::PendingCall;
using namespace std::chrono_literals;

const CallContext kPanel{"panel", "mivo://app"};

int threads() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The most threads the process has had since it started, sampled by a thread
// of its own (counted in the figure, as the server's thread is).
class ThreadPeak {
 public:
  ThreadPeak()
      : sampler_([this] {
          while (!stop_) {
            const int now = threads();
            int seen = peak_.load();
            while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(1ms);
          }
        }) {
    eventually([this] { return peak_.load() > 0; });
  }
  ThreadPeak(const ThreadPeak&) = delete;
  ThreadPeak& operator=(const ThreadPeak&) = delete;
  ~ThreadPeak() {
    stop_ = true;
    sampler_.join();
  }
  int peak() const { return peak_.load(); }
  void reset() { peak_ = threads(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> peak_{0};
  std::thread sampler_;
};

class HttpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("no_proxy", "127.0.0.1,localhost", 1); }

  std::unique_ptr<ShellService> service(http::TransferLimits limits = {},
                                        runtime::ThreadStart start = runtime::start_thread) {
    return make_http_service(
        {http::HttpScope({{"http", "127.0.0.1", server_.port()}}), "", {}, limits, start});
  }

  static std::uint32_t fetch(ShellService& http, const std::string& url) {
    Answer rid = call(http, "http:fetch", {{"url", url}});
    EXPECT_TRUE(rid.ok()) << rid.error();
    return rid.ok() ? rid.value().get<std::uint32_t>() : 0;
  }

  // The body of a request whose head has come, read to its end.
  static std::string body(ShellService& http, std::uint32_t rid) {
    std::string bytes;
    for (;;) {
      Answer piece = call(http, "http:fetch_read_body", {{"rid", rid}});
      EXPECT_TRUE(piece.ok()) << piece.error();
      if (!piece.ok() || piece.value() == "") return bytes;
      bytes += http::base64_decode(piece.value().get<std::string>()).value_or("<not base64>");
    }
  }

  // Starts `count` requests at once, then takes every head and body.
  static void burst(ShellService& http, const KeepAliveServer& server, int count) {
    std::vector<std::uint32_t> rids;
    std::vector<std::unique_ptr<PendingCall>> heads;
    for (int i = 0; i < count; ++i) {
      rids.push_back(fetch(http, server.url("/n" + std::to_string(i))));
      heads.push_back(std::make_unique<PendingCall>(http, kPanel, "http:fetch_send",
                                                    json{{"rid", rids.back()}}));
    }
    for (int i = 0; i < count; ++i) {
      Answer head = heads[i]->get();
      ASSERT_TRUE(head.ok()) << head.error();
      ASSERT_EQ(head.value()["status"], 200);
      ASSERT_EQ(body(http, rids[i]), "/n" + std::to_string(i));
    }
  }

  KeepAliveServer server_;
};

// However many requests come at once, they run on the one thread of the
// engine, and all of them are answered; with no more than `open` at once, as
// many connections serve all of them.
TEST_F(HttpEngineTest, ABurstRunsOnOneThreadOverConnectionsThatAreReused) {
  constexpr int kBurst = 2000;
  ThreadPeak peak;
  const int before = threads();
  {
    auto http = service();
    peak.reset();
    burst(*http, server_, kBurst);
    EXPECT_LE(peak.peak(), before + 1);
    EXPECT_EQ(server_.requests(), kBurst);
    // The thread ends once nothing is left to do.
    EXPECT_TRUE(eventually([&] { return threads() <= before; }));
  }

  const int accepted_before = server_.accepted();
  auto bounded = service({.slots = 8, .slot_hold = 1h, .open = 8, .connections_kept = 8});
  peak.reset();
  burst(*bounded, server_, kBurst);
  EXPECT_LE(peak.peak(), before + 1);
  EXPECT_LE(server_.accepted() - accepted_before, 8);
}

// Requests one after another to one origin go over one connection, which
// stays open for the next.
TEST_F(HttpEngineTest, SequentialRequestsShareOneConnection) {
  auto http = service();
  for (int i = 0; i < 10; ++i) {
    const std::uint32_t rid = fetch(*http, server_.url("/again"));
    ASSERT_TRUE(call(*http, "http:fetch_send", {{"rid", rid}}).ok());
    EXPECT_EQ(body(*http, rid), "/again");
  }
  EXPECT_EQ(server_.accepted(), 1);
  EXPECT_EQ(server_.open(), 1);
}

// Idle connections beyond the bound are closed.
TEST_F(HttpEngineTest, KeepsNoMoreIdleConnectionsThanItsBound) {
  auto http = service({.connections_kept = 2});
  burst(*http, server_, 50);
  ASSERT_GT(server_.accepted(), 2);
  EXPECT_TRUE(eventually([&] { return server_.open() <= 2; }));
}

// Requests that the server never answers hold their slots for the hold
// only: the requests behind them are still answered, and every hung one is
// under way.
TEST_F(HttpEngineTest, HungRequestsDoNotStopTheOnesBehindThem) {
  auto http = service({.slots = 2, .slot_hold = 200ms});
  std::vector<std::unique_ptr<PendingCall>> hung;
  for (int i = 0; i < 6; ++i) {
    hung.push_back(std::make_unique<PendingCall>(
        *http, kPanel, "http:fetch_send", json{{"rid", fetch(*http, server_.url("/hang"))}}));
  }
  const std::uint32_t rid = fetch(*http, server_.url("/quick"));
  Answer head = call(*http, "http:fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(body(*http, rid), "/quick");
  EXPECT_TRUE(eventually([&] { return server_.hanging() == 6; }));
  for (auto& h : hung) EXPECT_FALSE(h->settled());
  http.reset();
  for (auto& h : hung) EXPECT_EQ(h->get().error(), "request cancelled");
}

// With `open` requests under way, the next waits, queued, until one ends; a
// request cancelled while it waits never reaches the server.
TEST_F(HttpEngineTest, BeyondTheOpenBoundARequestWaitsForOneToEnd) {
  auto http = service({.slots = 8, .slot_hold = 0ms, .open = 2});
  const std::uint32_t first = fetch(*http, server_.url("/hang"));
  const std::uint32_t second = fetch(*http, server_.url("/hang"));
  ASSERT_TRUE(eventually([&] { return server_.hanging() == 2; }));

  const std::uint32_t dropped = fetch(*http, server_.url("/dropped"));
  PendingCall dropped_head(*http, kPanel, "http:fetch_send", {{"rid", dropped}});
  const std::uint32_t waiting = fetch(*http, server_.url("/waiting"));
  PendingCall head(*http, kPanel, "http:fetch_send", {{"rid", waiting}});
  EXPECT_FALSE(head.settled());
  EXPECT_TRUE(call(*http, "http:fetch_cancel", {{"rid", dropped}}).ok());
  EXPECT_EQ(dropped_head.get().error(), "request cancelled");

  EXPECT_TRUE(call(*http, "http:fetch_cancel", {{"rid", first}}).ok());
  Answer answered = head.get();
  ASSERT_TRUE(answered.ok()) << answered.error();
  EXPECT_EQ(body(*http, waiting), "/waiting");
  EXPECT_EQ(server_.requests(), 3);  // the dropped one never went out
  EXPECT_TRUE(call(*http, "http:fetch_cancel", {{"rid", second}}).ok());
}

// When no thread can be started for the transfers, the request fails with a
// text, and a later one runs once a thread can start again.
TEST_F(HttpEngineTest, ARequestWithoutAThreadFailsWithAText) {
  auto allowed = std::make_shared<std::atomic<bool>>(false);
  auto http = service({}, [allowed](std::function<void(std::stop_token)> body) {
    if (!allowed->load()) {
      return Result<std::jthread>::error("unable to start a worker thread: out of threads");
    }
    return runtime::start_thread(std::move(body));
  });
  const std::uint32_t refused = fetch(*http, server_.url("/first"));
  EXPECT_EQ(call(*http, "http:fetch_send", {{"rid", refused}}).error(),
            "failed to start the request");
  allowed->store(true);
  const std::uint32_t rid = fetch(*http, server_.url("/second"));
  ASSERT_TRUE(call(*http, "http:fetch_send", {{"rid", rid}}).ok());
  EXPECT_EQ(body(*http, rid), "/second");
}

// A request leaves the table of request ids once the page has taken all
// there is, however it ended: its id is then unknown.
TEST_F(HttpEngineTest, FinishedRequestsLeaveTheTable) {
  auto http = service();
  auto unknown = [&](std::uint32_t rid) {
    return call(*http, "http:fetch_send", {{"rid", rid}}).error() ==
           "invalid request id " + std::to_string(rid);
  };
  // Read to the end by the page.
  const std::uint32_t read = fetch(*http, server_.url("/read"));
  ASSERT_TRUE(call(*http, "http:fetch_send", {{"rid", read}}).ok());
  EXPECT_EQ(body(*http, read), "/read");
  EXPECT_TRUE(unknown(read));

  // A failure answered to the page.
  auto refusing = make_http_service({http::HttpScope({{"http", "127.0.0.1", 1}}), ""});
  std::swap(http, refusing);
  const std::uint32_t failed = fetch(*http, "http://127.0.0.1:1/");
  EXPECT_FALSE(call(*http, "http:fetch_send", {{"rid", failed}}).ok());
  EXPECT_TRUE(unknown(failed));
  std::swap(http, refusing);

  // Many at once: none is left.
  std::vector<std::uint32_t> rids;
  for (int i = 0; i < 500; ++i) rids.push_back(fetch(*http, server_.url("/many")));
  for (auto rid : rids) {
    ASSERT_TRUE(call(*http, "http:fetch_send", {{"rid", rid}}).ok());
    EXPECT_EQ(body(*http, rid), "/many");
  }
  EXPECT_TRUE(std::ranges::all_of(rids, unknown));
}

// An exchange tells that the page is done with it once, on every path that
// ends it, and not before.
TEST(Exchange, TellsOnceThatThePageIsDoneWithIt) {
  struct Case {
    const char* name;
    void (*run)(http::Exchange&);
  };
  auto ignore = [](Answer) {};
  static const Responder kIgnore = ignore;
  const Case cases[] = {
      {"read to the end",
       [](http::Exchange& e) {
         e.deliver_head({200, "OK", "u", {}});
         e.offer_body("abc");
         e.end_body();
         e.await_body(kIgnore);
         e.await_body(kIgnore);
       }},
      {"the end answered to a waiting read",
       [](http::Exchange& e) {
         e.deliver_head({200, "OK", "u", {}});
         e.await_body(kIgnore);
         e.end_body();
       }},
      {"a failure answered to a waiting call",
       [](http::Exchange& e) {
         e.await_head(kIgnore);
         e.fail("no");
       }},
      {"a failure answered later",
       [](http::Exchange& e) {
         e.fail("no");
         e.await_head(kIgnore);
       }},
      {"cancelled", [](http::Exchange& e) { e.cancel(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int told = 0;
    http::Exchange exchange([&told] { ++told; });
    c.run(exchange);
    EXPECT_TRUE(exchange.finished());
    EXPECT_EQ(told, 1);
    exchange.cancel();
    exchange.await_body(kIgnore);
    EXPECT_EQ(told, 1);
  }
  // Not before: a head taken, and a body still to come.
  int told = 0;
  http::Exchange open([&told] { ++told; });
  open.deliver_head({200, "OK", "u", {}});
  open.await_head(kIgnore);
  open.offer_body("abc");
  open.await_body(kIgnore);
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace mivodesk_lib
