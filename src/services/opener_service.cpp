/*
 * Serves the "opener:" command group. call answers open_url and reveal_item_in_dir, and returns
 * false for any other name. open_url reads the url argument and checks it against the opener scope
 * before it reaches the injected launcher. reveal_item_in_dir always answers an error.
 * gio_uri_launcher builds the default launcher on GIO.
 */
#include "services/opener_service.h"

#include <gio/gio.h>

#include "core/arg_reader.h"
#include "core/owned.h"
#include "runtime/quit_signal_mask.h"
#include "services/opener_scope.h"

namespace mivodesk_lib {
namespace {

class OpenerService : public ShellService {
 public:
  explicit OpenerService(UriLauncher launcher) : launcher_(std::move(launcher)) {}

  bool call(const CallContext&, const std::string& name, const nlohmann::json& args,
            Responder respond) override {
    if (name == "opener:open_url") {
      respond(open_url(name, args));
    } else if (name == "opener:reveal_item_in_dir") {
      respond(Answer::error("opener:reveal_item_in_dir is not supported"));
    } else {
      return false;
    }
    return true;
  }

 private:
  Answer open_url(const std::string& name, const nlohmann::json& args) {
    MIVO_TRY(url, ArgReader(name, args).string("url"));
    // The scope check comes before the launcher, so a refused URL is never handed to the desktop.
    if (!opener::scope_admits(*url)) return Answer::error(opener::scope_refusal(*url));
    MIVO_TRY(opened, launcher_(*url));
    return Answer::value(nullptr);
  }

  UriLauncher launcher_;
};

}  // namespace

UriLauncher gio_uri_launcher() {
  return [](const std::string& url) -> Result<void> {
    GError* raw = nullptr;
    // The browser this may start is a program of its own: it must not
    // inherit the app's blocked quit signals.
    const runtime::QuitSignalsUnblocked unblocked;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return {};
    // The guard takes ownership of the GError; without one, the fallback text names the URL.
    GErrorPtr error(raw);
    return Failure{error ? std::string(error->message) : "failed to open " + url};
  };
}

std::unique_ptr<ShellService> make_opener_service(UriLauncher launcher) {
  return std::make_unique<OpenerService>(std::move(launcher));
}

}  // namespace mivodesk_lib
