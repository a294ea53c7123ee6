#pragma once

#include <memory>

#include "services/service.h"

namespace mivodesk_lib {

// The "window:" commands: queries in physical pixels and the granted window
// operations. A call acts on the calling page's own window unless it names
// another by `label`.
std::unique_ptr<ShellService> make_window_service();

}  // namespace mivodesk_lib
