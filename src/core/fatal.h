#pragma once

#include <string_view>

namespace mivodesk_lib {

// Ends the process at once with exit status 101 after writing `line` and a
// line break to standard error. The one way out for a failure the program
// cannot run past (no display, no thread for start-up, a missing icon): no
// destructor runs and no worker is waited for.
[[noreturn]] void exit_with_failure(std::string_view line);

}  // namespace mivodesk_lib
