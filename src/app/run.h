#pragma once

namespace mivodesk_lib {

// Performs the whole start-up on the calling (main) thread and runs the event
// loop until the application is told to exit.
void run();

}  // namespace mivodesk_lib
