/*
 * Flushes stderr before _exit, which skips stdio buffers, so the written line reaches the stream.
 */
#include "core/fatal.h"

#include <unistd.h>

#include <cstdio>

namespace mivodesk_lib {

void exit_with_failure(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  _exit(101);
}

}  // namespace mivodesk_lib
