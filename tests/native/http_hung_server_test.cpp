#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "raw_http_server.h"
#include "runtime/task_runtime.h"
#include "service_call.h"
#include "services/http_service.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;
using testing::call;
using testing::PendingCall;
using testing::RawHttpServer;
using namespace std::chrono_literals;

class HttpHungServerTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("no_proxy", "127.0.0.1,localhost", 1); }

  std::unique_ptr<ShellService> service(http::HttpTimeouts timeouts = {}) {
    return make_http_service({http::HttpScope({{"http", "127.0.0.1", hung_.port()},
                                               {"http", "127.0.0.1", echo_.port()}}),
                              "", timeouts});
  }

  RawHttpServer hung_{RawHttpServer::Mode::kHang};
  RawHttpServer echo_{RawHttpServer::Mode::kEchoHead};
};

// Requests that a server never answers hold nothing but themselves: the
// tasks of the commands still run, and new requests are still answered.
TEST_F(HttpHungServerTest, HungRequestsStarveNothing) {
  auto http = service();
  constexpr int kHung = 80;
  std::vector<std::unique_ptr<PendingCall>> heads;
  for (int i = 0; i < kHung; ++i) {
    Answer rid = call(*http, "http:fetch", {{"url", hung_.url("/never")}});
    ASSERT_TRUE(rid.ok()) << rid.error();
    heads.push_back(std::make_unique<PendingCall>(*http, CallContext{"panel", "mivo://app"},
                                                  "http:fetch_send", json{{"rid", rid.value()}}));
  }
  for (int i = 0; i < 100 && hung_.accepted() < kHung; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(hung_.accepted(), kHung);

  // A task such as toggle_pet_panel or a store save runs at once.
  std::promise<void> ran;
  ASSERT_TRUE(runtime::spawn_task([&ran] { ran.set_value(); }).ok());
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready) << "the task never ran";

  // And so does a new request to a server that answers.
  Answer rid = call(*http, "http:fetch", {{"url", echo_.url("/ok")}});
  ASSERT_TRUE(rid.ok());
  PendingCall head(*http, {"panel", "mivo://app"}, "http:fetch_send", {{"rid", rid.value()}});
  Answer answered = head.get();
  ASSERT_TRUE(answered.ok()) << answered.error();
  EXPECT_EQ(answered.value()["status"], 200);

  for (auto& h : heads) EXPECT_FALSE(h->settled());
  http.reset();  // cancels the hung requests
  for (auto& h : heads) EXPECT_EQ(h->get().error(), "request cancelled");
}

// A server that accepts and then sends nothing ends the request at the
// stall limit with curl's text for it.
TEST_F(HttpHungServerTest, AStalledRequestFailsAtTheStallLimit) {
  auto http = service({.connect_ms = 30'000, .stall_seconds = 1});
  const auto start = std::chrono::steady_clock::now();
  Answer rid = call(*http, "http:fetch", {{"url", hung_.url("/never")}});
  ASSERT_TRUE(rid.ok());
  Answer head = call(*http, "http:fetch_send", {{"rid", rid.value()}});
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(),
            "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A listener whose queue of connections is full takes no more: a connection
// to it waits until the client gives up.
class FullListener {
 public:
  FullListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), size);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    for (int& fd : fillers_) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    std::this_thread::sleep_for(200ms);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  ~FullListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  long port() const { return port_; }

 private:
  int listener_ = -1;
  long port_ = 0;
  int fillers_[4] = {-1, -1, -1, -1};
};

TEST_F(HttpHungServerTest, AConnectionNobodyAcceptsFailsAtTheConnectTimeOut) {
  FullListener full;
  auto http = make_http_service({http::HttpScope({{"http", "127.0.0.1", full.port()}}),
                                 "",
                                 {.connect_ms = 500, .stall_seconds = 90}});
  const auto start = std::chrono::steady_clock::now();
  Answer rid =
      call(*http, "http:fetch", {{"url", "http://127.0.0.1:" + std::to_string(full.port()) + "/"}});
  ASSERT_TRUE(rid.ok());
  Answer head = call(*http, "http:fetch_send", {{"rid", rid.value()}});
  ASSERT_FALSE(head.ok());
  // curl's own text, which names the time-out; its wording depends on the
  // phase the connection was in ("Failed to connect to … after N ms: Timeout
  // was reached", or "Connection timeout after N ms" on a slow machine).
  const std::string& text = head.error();
  EXPECT_TRUE(text.find("Timeout was reached") != std::string::npos ||
              text.starts_with("Connection timeout after "))
      << text;
  EXPECT_TRUE(text.find(" ms") != std::string::npos) << text;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The limits that every request of the pages gets by default.
TEST(HttpTimeouts, DefaultsLeaveRoomForASlowService) {
  http::HttpTimeouts defaults;
  EXPECT_GT(defaults.connect_ms, 0);
  EXPECT_LE(defaults.connect_ms, 60'000);
  // Beyond the pet service protocol's 60-second request time-out.
  EXPECT_GT(defaults.stall_seconds, 60);
}

}  // namespace
}  // namespace mivodesk_lib
