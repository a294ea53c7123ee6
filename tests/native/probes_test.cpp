#include "commands/probes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace mivodesk_lib {
namespace {

namespace fs = std::filesystem;

// A scratch directory holding a fake `which` that reports a program as found
// when a marker file of that name exists in `runners/`. PATH puts the fake
// first; the original PATH is restored afterwards.
class LocalLlmProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("mivo-probe-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "runners");
    fs::create_directories(root_ / "empty");
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
  }
  void TearDown() override {
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    fs::remove_all(root_);
  }

  void write_which(const std::string& body) {
    const fs::path which = root_ / "bin" / "which";
    std::ofstream(which) << "#!/bin/sh\n" << body;
    fs::permissions(which, fs::perms::owner_all);
    setenv("PATH", ((root_ / "bin").string() + ":" + saved_path_.value_or("")).c_str(), 1);
  }

  // Refuses anything but exactly one argument, and talks on both outputs.
  void install_fake_which() {
    write_which("[ \"$#\" -eq 1 ] || exit 2\necho \"looking for $1\"\necho noise >&2\n[ -e '" +
                (root_ / "runners").string() + "/'\"$1\" ]\n");
  }

  void add_runner(const std::string& id) { std::ofstream(root_ / "runners" / id) << ""; }

  fs::path root_;
  std::optional<std::string> saved_path_;
};

TEST_F(LocalLlmProbe, ReportsFoundRunnersInProbeOrder) {
  struct Case {
    std::vector<std::string> installed;  // in the order of installation
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {{}, {}},
      {{"ollama"}, {"ollama"}},
      {{"ollama", "aider", "codex", "claude"}, {"claude", "codex", "ollama"}},
  };
  install_fake_which();
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(root_ / "runners")) fs::remove(entry);
    for (const auto& id : c.installed) add_runner(id);
    EXPECT_EQ(detect_local_llm(), c.found);
  }
}

TEST_F(LocalLlmProbe, MissingWhichFindsNothing) {
  setenv("PATH", (root_ / "empty").string().c_str(), 1);
  EXPECT_FALSE(command_on_path("sh"));
  EXPECT_TRUE(detect_local_llm().empty());
}

TEST_F(LocalLlmProbe, DrainsALoudChildOnBothOutputs) {
  // Far more than a pipe holds, on both outputs at once.
  write_which(
      "i=0\nwhile [ $i -lt 20000 ]; do\n"
      "  echo 'stdout stdout stdout stdout stdout stdout stdout stdout stdout'\n"
      "  echo 'stderr stderr stderr stderr stderr stderr stderr stderr stderr' >&2\n"
      "  i=$((i+1))\ndone\n");
  EXPECT_TRUE(command_on_path("claude"));
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  // Binds to a free loopback port and returns it.
  std::uint16_t bind_loopback() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }

 private:
  int fd_;
};

TEST(LocalServerCheck, ConnectsAndClosesWithoutData) {
  Socket listener;
  const std::uint16_t port = listener.bind_loopback();
  ASSERT_NE(port, 0);
  ASSERT_EQ(::listen(listener.fd(), 4), 0);

  EXPECT_TRUE(check_local_server(port));

  // The probe's connection waits in the backlog; it must already be closed
  // without a byte sent. Non-blocking, so a missing connection fails the test.
  Socket peer(::accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  ASSERT_GE(peer.fd(), 0) << "no connection arrived";
  char byte = 0;
  EXPECT_EQ(::recv(peer.fd(), &byte, 1, 0), 0) << "expected end of stream, errno " << errno;
}

TEST(LocalServerCheck, FalseWithNothingListeningAndForPortZero) {
  std::uint16_t port = 0;
  {
    Socket closed;
    port = closed.bind_loopback();  // free again once closed
  }
  ASSERT_NE(port, 0);
  EXPECT_FALSE(check_local_server(port));
  EXPECT_FALSE(check_local_server(0));
}

}  // namespace
}  // namespace mivodesk_lib
