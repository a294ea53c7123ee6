#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "raw_http_server.h"
#include "service_call.h"
#include "services/http_exchange.h"
#include "services/http_service.h"
#include "services/http_text.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;
using testing::call;
using testing::listen_on_loopback;
using testing::PendingCall;
using namespace std::chrono_literals;

// A service that answers every request with an event stream that never ends:
// `kFlood` writes events as fast as the client takes them, `kTrickle` writes
// a ":" heartbeat every 100 ms. It counts the bytes it wrote and the
// connections still open.
class StreamingServer {
 public:
  enum class Mode { kFlood, kTrickle };

  explicit StreamingServer(Mode mode) : mode_(mode) {
    listener_ = listen_on_loopback(64, port_);
    if (port_ == 0) return;
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  StreamingServer(const StreamingServer&) = delete;
  StreamingServer& operator=(const StreamingServer&) = delete;
  ~StreamingServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  long port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }
  std::size_t written() const { return written_.load(); }
  int open() const { return open_.load(); }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      ++open_;
      connections_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
        --open_;
      });
    }
  }

  // Writes all of `bytes` unless the client goes or the server stops.
  bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      if (stop_) return false;
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        written_ += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN) return false;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 20);
      if (p.revents & (POLLERR | POLLHUP)) return false;
    }
    return true;
  }

  // Whether the client has closed its end.
  static bool gone(int fd) {
    char byte;
    ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
  }

  void serve(int fd) {
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      if (stop_) return;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n == 0) return;
      if (n < 0) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 20);
        continue;
      }
      request.append(chunk, static_cast<std::size_t>(n));
    }
    if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n")) return;
    const std::string event = "data: " + std::string(64 * 1024, 'x') + "\n\n";
    while (!stop_) {
      if (mode_ == Mode::kFlood) {
        if (!send_all(fd, event)) return;
      } else {
        if (!send_all(fd, ":\n")) return;
        for (int i = 0; i < 5 && !stop_; ++i) std::this_thread::sleep_for(20ms);
        if (gone(fd)) return;
      }
    }
  }

  Mode mode_;
  int listener_ = -1;
  long port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> written_{0};
  std::atomic<int> open_{0};
  std::list<std::thread> connections_;  // the acceptor's, then the destructor's
  std::thread acceptor_;
};

int count_entries(const char* folder) {
  int n = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

int threads() { return count_entries("/proc/self/task"); }
int handles() { return count_entries("/proc/self/fd"); }

// AddressSanitizer keeps freed blocks in a quarantine of its own (256 MiB by
// default), so the resident size there says nothing about what the service
// holds; the memory checks count only in a build without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeasures = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeasures = false;
#else
constexpr bool kResidentSizeMeasures = true;
#endif
#else
constexpr bool kResidentSizeMeasures = true;
#endif

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 3s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class HttpStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("no_proxy", "127.0.0.1,localhost", 1); }

  std::unique_ptr<ShellService> service(const StreamingServer& server) {
    return make_http_service({http::HttpScope({{"http", "127.0.0.1", server.port()}}), "", {}});
  }

  // Starts a POST and waits for its head; the request id.
  static std::uint32_t start(ShellService& http, const StreamingServer& server,
                             const CallContext& ctx = {"panel", "mivo://app"}) {
    Answer rid =
        call(http, "http:fetch", {{"url", server.url()}, {"method", "POST"}, {"body", "{}"}}, ctx);
    EXPECT_TRUE(rid.ok()) << rid.error();
    Answer head = call(http, "http:fetch_send", {{"rid", rid.value()}}, ctx);
    EXPECT_TRUE(head.ok()) << head.error();
    return rid.ok() ? rid.value().get<std::uint32_t>() : 0;
  }
};

// A page that does not read an endless stream costs the shell one window:
// the transfer pauses, so the service can write no more than the window and
// the sockets' buffers, and the process does not grow. Reading goes on where
// it stopped; cancelling closes the connection at once.
TEST_F(HttpStreamTest, AnEndlessStreamThatIsNotReadPauses) {
  StreamingServer server(StreamingServer::Mode::kFlood);
  auto http = service(server);
  const long resident_before = resident_kib();
  const std::uint32_t rid = start(*http, server);

  // Paused: a second in which the service could write less than 256 KiB.
  // How soon the window and the sockets' buffers fill depends on the
  // machine, so that moment is waited for; a transfer that never pauses
  // floods far past the bound below meanwhile.
  const bool paused = eventually(
      [&] {
        const std::size_t before = server.written();
        std::this_thread::sleep_for(1s);
        return server.written() - before < 256u * 1024;
      },
      30s);
  EXPECT_TRUE(paused) << "the transfer went on while nobody read";
  EXPECT_LT(server.written(), 64u * 1024 * 1024);
  if (kResidentSizeMeasures) {
    EXPECT_LT(resident_kib() - resident_before, 32 * 1024);
  }

  // Reading resumes the transfer; each piece is bounded however small the
  // pieces are that a slow machine hands over.
  std::size_t taken = 0;
  while (taken <= 2u * 1024 * 1024) {
    Answer piece = call(*http, "http:fetch_read_body", {{"rid", rid}});
    ASSERT_TRUE(piece.ok()) << piece.error();
    const std::string& text = piece.value().get_ref<const std::string&>();
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), (http::kBodyWindow + 64 * 1024) / 3 * 4 + 4);
    taken += text.size() / 4 * 3;
  }
  if (kResidentSizeMeasures) {
    EXPECT_LT(resident_kib() - resident_before, 32 * 1024);
  }

  EXPECT_TRUE(call(*http, "http:fetch_cancel", {{"rid", rid}}).ok());
  EXPECT_TRUE(eventually([&] { return server.open() == 0; }, 1s)) << "the connection stayed open";
}

// Requests that the page abandons while their service trickles (a heartbeat
// well above the stall limit) end at once: round after round, the threads and
// file handles of the process come back to where they were.
TEST_F(HttpStreamTest, AbandonedTricklingRequestsLeaveNothingBehind) {
  StreamingServer server(StreamingServer::Mode::kTrickle);
  auto http = service(server);
  const int threads_before = threads();
  const int handles_before = handles();
  for (int round = 0; round < 4; ++round) {
    std::vector<std::uint32_t> rids;
    std::vector<std::unique_ptr<PendingCall>> reads;
    for (int i = 0; i < 12; ++i) {
      rids.push_back(start(*http, server));
      reads.push_back(std::make_unique<PendingCall>(*http, CallContext{"panel", "mivo://app"},
                                                    "http:fetch_read_body",
                                                    json{{"rid", rids.back()}}));
    }
    EXPECT_EQ(server.open(), 12);
    EXPECT_GT(threads(), threads_before);
    for (auto rid : rids) EXPECT_TRUE(call(*http, "http:fetch_cancel", {{"rid", rid}}).ok());
    EXPECT_TRUE(eventually([&] { return server.open() == 0; }, 1s)) << "round " << round;
    EXPECT_TRUE(eventually([&] { return threads() <= threads_before; })) << "round " << round;
    EXPECT_TRUE(eventually([&] { return handles() <= handles_before; })) << "round " << round;
    for (auto& read : reads) {
      Answer answer = read->get();
      // The first heartbeat may have been taken before the cancel.
      if (answer.ok()) {
        EXPECT_EQ(answer.value(), http::base64_encode(":\n"));
      } else {
        EXPECT_EQ(answer.error(), "request cancelled");
      }
    }
  }
}

// When a window's page goes (a reload), its requests end; the other window's
// go on.
TEST_F(HttpStreamTest, APageThatGoesEndsItsRequests) {
  StreamingServer server(StreamingServer::Mode::kTrickle);
  auto http = service(server);
  const CallContext panel{"panel", "mivo://app"};
  const CallContext pet{"pet", "mivo://app"};
  const std::uint32_t panel_rid = start(*http, server, panel);
  const std::uint32_t pet_rid = start(*http, server, pet);
  EXPECT_EQ(server.open(), 2);

  http->page_gone("panel");
  EXPECT_TRUE(eventually([&] { return server.open() == 1; }, 1s));
  EXPECT_EQ(call(*http, "http:fetch_read_body", {{"rid", panel_rid}}, panel).error(),
            "invalid request id " + std::to_string(panel_rid));
  Answer piece = call(*http, "http:fetch_read_body", {{"rid", pet_rid}}, pet);
  EXPECT_TRUE(piece.ok()) << piece.error();
  http.reset();
  EXPECT_TRUE(eventually([&] { return server.open() == 0; }, 1s));
}

}  // namespace
}  // namespace mivodesk_lib
