#include "app/early_start.h"

#include <unistd.h>

#include "app/context_thread.h"
#include "app/single_instance.h"
#include "config/build_settings.h"
#include "config/inspector_env.h"
#include "runtime/quit_signal_mask.h"

namespace mivodesk_lib {

void early_start(char** envp) {
  // Before any thread exists, and before the web engine reads its variables.
  // The release build allows no automation at all; the test build keeps the
  // one inspector its WebDriver harness attaches to.
  remove_inspector_variables(envp, build_settings::kTestBuild);
  // Before any thread too: every thread and helper process inherits the block.
  runtime::block_quit_signals();
  if (!hold_single_instance_port()) _exit(0);
  run_on_context_thread([](void*) {}, nullptr);
}

}  // namespace mivodesk_lib
