#include "commands/probes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <glib.h>

#include "core/owned.h"

namespace mivodesk_lib {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{2000};

}  // namespace

bool command_on_path(const std::string& name) {
  GCharPtr which(g_find_program_in_path("which"));
  if (!which) return false;

  gchar* argv[] = {which.get(), const_cast<gchar*>(name.c_str()), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* raw_error = nullptr;
  // Standard input is the null device; both outputs come back through pipes
  // that GLib reads together until the child closes them, so a chatty child
  // cannot block on a full pipe. Environment and working directory are ours.
  // Our other descriptors, the single-instance socket among them, are closed
  // in the child.
  const gboolean started = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                        &out, &err, &wait_status, &raw_error);
  GCharPtr out_owner(out);
  GCharPtr err_owner(err);
  GErrorPtr error(raw_error);
  if (!started) return false;
  return g_spawn_check_wait_status(wait_status, nullptr);
}

std::vector<std::string> detect_local_llm() {
  std::vector<std::string> found;
  for (const char* id : {"claude", "codex", "ollama"}) {
    if (command_on_path(id)) found.emplace_back(id);
  }
  return found;
}

bool check_local_server(std::uint16_t port) {
  if (port == 0) return false;  // never a listening port

  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return false;

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    return true;
  }
  if (errno != EINPROGRESS) return false;

  // Wait for the connection to settle; a signal does not extend the time-out.
  const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{sock.get(), POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready > 0) break;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return false;
  return so_error == 0;
}

}  // namespace mivodesk_lib
