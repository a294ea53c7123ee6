#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "raw_http_server.h"

namespace mivodesk_lib::testing {

// An HTTP/1.1 server on 127.0.0.1 that keeps its connections open between
// requests, on one thread for any number of them. A request for "/hang" is
// never answered; any other is answered at once with its path as the body.
// It counts the connections it accepted and those still open, and the
// requests it has seen.
class KeepAliveServer {
 public:
  KeepAliveServer() {
    listener_ = listen_on_loopback(512, port_);
    if (port_ == 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  KeepAliveServer(const KeepAliveServer&) = delete;
  KeepAliveServer& operator=(const KeepAliveServer&) = delete;
  ~KeepAliveServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& [fd, connection] : connections_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  long port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  int open() const { return open_.load(); }
  int requests() const { return requests_.load(); }
  int hanging() const { return hanging_.load(); }

 private:
  struct Connection {
    std::string in;
    std::string out;
    bool hung = false;  // it had a request for "/hang": nothing more is answered
  };

  void serve() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto& [fd, connection] : connections_) {
        fds.push_back({fd, static_cast<short>(POLLIN | (connection.out.empty() ? 0 : POLLOUT)), 0});
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) accept_one();
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents != 0 && !pump(fds[i].fd, fds[i].revents)) close_one(fds[i].fd);
      }
    }
  }

  void accept_one() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ++accepted_;
    ++open_;
    connections_[fd] = {};
  }

  void close_one(int fd) {
    ::close(fd);
    connections_.erase(fd);
    --open_;
  }

  // Reads, answers what is complete, writes; false when the peer has gone.
  bool pump(int fd, short events) {
    Connection& c = connections_[fd];
    if (events & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN)) return false;
      if (n > 0) c.in.append(chunk, static_cast<std::size_t>(n));
    }
    answer_complete_requests(c);
    if (c.hung) c.in.clear();
    while (!c.out.empty()) {
      const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (n <= 0) return n < 0 && errno == EAGAIN;
      c.out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
  }

  void answer_complete_requests(Connection& c) {
    while (!c.hung) {
      const auto end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) return;
      std::string lower = c.in.substr(0, end + 2);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::size_t length = 0;
      if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        length = std::stoul(lower.substr(at + 17));
      }
      if (c.in.size() < end + 4 + length) return;
      const auto first_space = c.in.find(' ');
      const std::string path =
          c.in.substr(first_space + 1, c.in.find(' ', first_space + 1) - first_space - 1);
      c.in.erase(0, end + 4 + length);
      ++requests_;
      if (path == "/hang") {
        ++hanging_;
        c.hung = true;
        c.in.clear();
        return;
      }
      c.out += "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               std::to_string(path.size()) + "\r\n\r\n" + path;
    }
  }

  int listener_ = -1;
  long port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};
  std::atomic<int> requests_{0};
  std::atomic<int> hanging_{0};
  std::map<int, Connection> connections_;  // the server thread's, then the destructor's
  std::thread thread_;
};

}  // namespace mivodesk_lib::testing
