#include "config/inspector_env.h"

#include <cstdlib>

namespace mivodesk_lib {

void remove_inspector_variables(bool keep_webdriver_target) {
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  if (!keep_webdriver_target) ::unsetenv("WEBKIT_INSPECTOR_SERVER");
}

}  // namespace mivodesk_lib
