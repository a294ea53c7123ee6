#include "app/run.h"

namespace mivodesk_lib {

void run() {}

}  // namespace mivodesk_lib
