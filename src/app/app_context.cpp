#include "app/app_context.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "core/fatal.h"

namespace mivodesk_lib {
namespace {

struct Job {
  const AssetTable* assets;
  AppContext result;
  bool ok = false;
};

void* build(void* arg) {
  auto* job = static_cast<Job*>(arg);
  job->result.config = &app_config();
  job->result.package = &package_info();
  job->result.assets = job->assets;
  job->ok = job->result.assets != nullptr && job->result.assets->entries.size() > 0;
  return nullptr;
}

}  // namespace

AppContext build_app_context_on_thread(const AssetTable& assets) {
  Job job{&assets, {}, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    exit_with_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  if (!job.ok) exit_with_failure("the generated application context failed during its creation");
  return job.result;
}

}  // namespace mivodesk_lib
