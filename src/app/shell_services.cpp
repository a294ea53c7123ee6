/*
 * Registers four services with the router, each made by its own factory, in the order window,
 * opener, store and HTTP.
 */
#include "app/shell_services.h"

#include "routing/router.h"
#include "services/http_service.h"
#include "services/opener_service.h"
#include "services/store_service.h"
#include "shell/window_service.h"

namespace mivodesk_lib {

void add_shell_services(Router& router) {
  router.add_service(make_window_service());
  router.add_service(make_opener_service());
  router.add_service(make_store_service());
  router.add_service(make_http_service());
}

}  // namespace mivodesk_lib
