#include "app/early_start.h"

#include <unistd.h>

#include "app/context_thread.h"
#include "app/single_instance.h"

namespace mivodesk_lib {

void early_start() {
  if (!hold_single_instance_port()) _exit(0);
  run_on_context_thread([](void*) {}, nullptr);
}

}  // namespace mivodesk_lib
