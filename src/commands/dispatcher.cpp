#include "commands/dispatcher.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "commands/panel.h"
#include "commands/pet_move.h"
#include "commands/probes.h"
#include "core/arg_reader.h"

namespace mivodesk_lib {
namespace {

constexpr const char* kQuitApp = "quit_app";
constexpr const char* kClosePetPanel = "close_pet_panel";
constexpr const char* kMovePetWindow = "move_pet_window";
constexpr const char* kTogglePetPanel = "toggle_pet_panel";
constexpr const char* kDetectLocalLlm = "detect_local_llm";
constexpr const char* kCheckLocalServer = "check_local_server";

// Reads the toggle's arguments in their fixed order; the first one that fails
// is the answer and nothing else happens.
Result<PanelRequest> read_toggle(const ArgReader& args) {
  MIVO_TRY(pet_x, args.i32("petX"));
  MIVO_TRY(pet_y, args.i32("petY"));
  MIVO_TRY(pet_w, args.u32("petW"));
  MIVO_TRY(pet_h, args.u32("petH"));
  MIVO_TRY(scale, args.f64("scale"));
  return PanelRequest{*pet_x, *pet_y, *pet_w, *pet_h, *scale};
}

struct PetMove {
  std::int32_t x;
  std::int32_t y;
};

Result<PetMove> read_move(const ArgReader& args) {
  MIVO_TRY(x, args.i32("x"));
  MIVO_TRY(y, args.i32("y"));
  return PetMove{*x, *y};
}

}  // namespace

bool dispatch_command(Host& host, AppState& state, const std::string& name, ArgsBody body,
                      Responder respond) {
  if (name == kTogglePetPanel) {
    // The toggle runs on the task runtime and answers from there; its window
    // work reaches the main thread through the queue, after the answer. A
    // task that cannot start is answered here, and nothing else happens.
    auto answer = std::make_shared<Responder>(std::move(respond));
    auto spawned = host.spawn_task([&host, &state, body = std::move(body), answer] {
      auto request = read_toggle(ArgReader(kTogglePetPanel, body));
      if (!request) return (*answer)(std::move(request).failure());
      toggle_pet_panel(host, state, *request);
      (*answer)(Answer::value(nullptr));
    });
    if (!spawned) (*answer)(Answer::error(std::string(kTogglePetPanel) + ": " + spawned.error()));
    return true;
  }

  if (name == kQuitApp) {
    host.request_exit(0);
    respond(Answer::value(nullptr));
    return true;
  }

  if (name == kClosePetPanel) {
    close_pet_panel(host, state);
    respond(Answer::value(nullptr));
    return true;
  }

  if (name == kMovePetWindow) {
    auto move = read_move(ArgReader(kMovePetWindow, body));
    if (!move) {
      respond(std::move(move).failure());
      return true;
    }
    // On the main thread the queue runs the move at once, before the answer.
    host.run_on_main_thread([&host, to = *move] { move_pet_to(host, to.x, to.y); });
    respond(Answer::value(nullptr));
    return true;
  }

  if (name == kDetectLocalLlm) {
    respond(Answer::value(detect_local_llm()));
    return true;
  }

  if (name == kCheckLocalServer) {
    auto port = ArgReader(kCheckLocalServer, body).u16("port");
    if (!port) {
      respond(std::move(port).failure());
      return true;
    }
    respond(Answer::value(check_local_server(*port)));
    return true;
  }

  return false;
}

}  // namespace mivodesk_lib
