#pragma once

namespace mivodesk_lib {

// Binds the single-instance listener on 127.0.0.1 at the build's single-instance
// port (no address reuse, so a second bind fails while it is held). The socket
// is kept open, never accepted on, until the process ends. Returns false when
// the bind fails for any reason; true again, without a second bind, once this
// process holds the port.
bool hold_single_instance_port();

}  // namespace mivodesk_lib
