#pragma once

namespace mivodesk_lib {

// Removes from the process environment the variables with which the web
// engine serves its remote inspector: WEBKIT_INSPECTOR_HTTP_SERVER (an
// inspector front end over HTTP) and WEBKIT_INSPECTOR_SERVER (the inspector
// protocol that WebDriver drives). Either one, set by anyone who can start the
// program, would let any local program run script in the pages and reach
// the native bridge, with no authentication. `keep_webdriver_target` keeps
// WEBKIT_INSPECTOR_SERVER, through which the test build's WebDriver harness
// attaches. The environment is not safe to change while other threads run,
// so this is called before the first thread starts.
void remove_inspector_variables(bool keep_webdriver_target);

}  // namespace mivodesk_lib
