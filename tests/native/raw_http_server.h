#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace mivodesk_lib::testing {

// A listening socket on 127.0.0.1 at a port the system picks, written to
// `port`; `port` stays 0 when the socket cannot listen. The caller closes the
// socket it is given (also when it could not listen).
inline int listen_on_loopback(int backlog, long& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    return fd;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// A bare HTTP/1.1 server on 127.0.0.1 for tests that need to see or control
// the bytes on the wire. `kHang` accepts every connection and never answers;
// `kEchoHead` answers each request with its own head (request line and
// headers, as received) as the body.
class RawHttpServer {
 public:
  enum class Mode { kHang, kEchoHead };

  explicit RawHttpServer(Mode mode) : mode_(mode) {
    listener_ = listen_on_loopback(256, port_);
    if (port_ == 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  ~RawHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }

  long port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int accepted() const { return accepted_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted_;
      if (mode_ == Mode::kHang) {
        held_.push_back(fd);
      } else {
        echo_head(fd);
        ::close(fd);
      }
    }
  }

  void echo_head(int fd) {
    std::string in;
    char chunk[4096];
    std::size_t end = std::string::npos;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return;
      in.append(chunk, static_cast<std::size_t>(n));
    }
    std::string head = in.substr(0, end + 2);
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
      length = std::stoul(lower.substr(at + 17));
    }
    while (in.size() < end + 4 + length) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return;
      in.append(chunk, static_cast<std::size_t>(n));
    }
    std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(head.size()) + "\r\n\r\n" + head;
    std::string_view out = reply;
    while (!out.empty()) {
      ssize_t n = ::write(fd, out.data(), out.size());
      if (n <= 0) return;
      out.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  Mode mode_;
  int listener_ = -1;
  long port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // the server thread's, then the destructor's
  std::thread thread_;
};

}  // namespace mivodesk_lib::testing
