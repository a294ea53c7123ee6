#include "app/early_start.h"
#include "app/run.h"

namespace {

// Functions in the executable's pre-initialisation array run before the
// initialisers of every shared library it loads.
void early_start(int, char**, char** envp) { mivodesk_lib::early_start(envp); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const kEarlyStart)(int, char**,
                                                                        char**) = early_start;

}  // namespace

int main() {
  mivodesk_lib::run();
  return 0;
}
