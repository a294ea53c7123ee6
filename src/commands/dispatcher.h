#pragma once

#include <string>

#include "commands/app_state.h"
#include "commands/host.h"
#include "core/call.h"

namespace mivodesk_lib {

// The native command dispatcher: takes the program's six commands and answers
// each exactly once through `respond`. Returns false (and does nothing) for any
// other name, so the caller can answer "Command NAME not found".
bool dispatch_command(Host& host, AppState& state, const std::string& name, ArgsBody body,
                      Responder respond);

// The panel's close hook: a close request of the panel window only hides it.
void handle_panel_close_request(Host& host, AppState& state);

}  // namespace mivodesk_lib
