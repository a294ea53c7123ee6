#pragma once

namespace mivodesk_lib {

// Removes from a process environment (a null-terminated array of "NAME=value"
// texts, changed in place, in order) the variables with which the web engine
// serves its remote inspector: WEBKIT_INSPECTOR_HTTP_SERVER (an inspector
// front end over HTTP) and WEBKIT_INSPECTOR_SERVER (the inspector protocol
// that WebDriver drives). Either one, set by anyone who can start the
// program, would let any local program run script in the pages and reach the
// native bridge, with no authentication. `keep_webdriver_target` keeps
// WEBKIT_INSPECTOR_SERVER, through which the test build's WebDriver harness
// attaches.
//
// Start-up passes the array the process was started with, before the C
// library has taken it up as its environment: changes made through unsetenv
// at that moment would not last.
void remove_inspector_variables(char** env, bool keep_webdriver_target);

}  // namespace mivodesk_lib
