#include "app/shell_services.h"

#include "shell/router.h"
#include "shell/window_service.h"

namespace mivodesk_lib {

void add_shell_services(Router& router) { router.add_service(make_window_service()); }

}  // namespace mivodesk_lib
