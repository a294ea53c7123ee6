#include "app/single_instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/build_settings.h"

namespace mivodesk_lib {

bool hold_single_instance_port() {
  // Start-up takes the port before the libraries initialise and asks again
  // in its first step; the second ask finds it held.
  static bool held = false;
  if (held) return true;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(build_settings::kSingleInstancePort);
  if (inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 128) != 0) {
    close(fd);
    return false;
  }
  // Deliberately kept open for the life of the process; the system closes it.
  held = true;
  return true;
}

}  // namespace mivodesk_lib
