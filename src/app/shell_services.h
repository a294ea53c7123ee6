#pragma once

namespace mivodesk_lib {

class Router;

// Registers the shell's services with the router: windows, then the opener,
// the key-value store and the HTTP client.
void add_shell_services(Router& router);

}  // namespace mivodesk_lib
