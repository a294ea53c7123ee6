/*
 * Builds the application context on a separate thread. A Job carries the asset table in and
 * carries the filled context and an ok flag back. The caller reads these only after that thread
 * has been joined.
 */
#include "app/app_context.h"

#include "app/context_thread.h"
#include "core/fatal.h"

namespace mivodesk_lib {
namespace {

struct Job {
  const AssetTable* assets;
  AppContext result;
  bool ok = false;
};

void build(void* arg) {
  auto* job = static_cast<Job*>(arg);
  job->result.config = &app_config();
  job->result.assets = job->assets;
  // The build counts as failed when the asset table has no entries, so an empty generated table
  // ends the process.
  job->ok = job->result.assets != nullptr && job->result.assets->entries.size() > 0;
}

}  // namespace

AppContext build_app_context_on_thread(const AssetTable& assets) {
  Job job{&assets, {}, false};
  run_on_context_thread(build, &job);
  if (!job.ok) exit_with_failure("the generated application context failed during its creation");
  return job.result;
}

}  // namespace mivodesk_lib
