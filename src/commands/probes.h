#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivodesk_lib {

// Whether the system's `which` tool, found on PATH, reports a program called
// `name` (it exits with status 0). False when `which` is missing, cannot be
// started, or exits with any other status.
bool command_on_path(const std::string& name);

// The local model runners found as programs, in the order "claude", "codex",
// "ollama". Each probe runs to its end before the next starts.
std::vector<std::string> detect_local_llm();

// Whether something accepts a TCP connection on 127.0.0.1:port within 2
// seconds. The connection is closed at once without sending anything.
bool check_local_server(std::uint16_t port);

}  // namespace mivodesk_lib
