#include "app/run.h"

int main() {
  mivodesk_lib::run();
  return 0;
}
