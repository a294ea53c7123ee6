#include "commands/dispatcher.h"

#include <utility>

#include "commands/arg_decode.h"
#include "commands/panel.h"
#include "commands/pet_move.h"
#include "commands/probes.h"

namespace mivodesk_lib {
namespace {

constexpr const char* kQuitApp = "quit_app";
constexpr const char* kClosePetPanel = "close_pet_panel";
constexpr const char* kMovePetWindow = "move_pet_window";
constexpr const char* kTogglePetPanel = "toggle_pet_panel";
constexpr const char* kDetectLocalLlm = "detect_local_llm";
constexpr const char* kCheckLocalServer = "check_local_server";

// Decodes the toggle's arguments in their fixed order and runs the body; the
// first argument that fails is the answer and nothing else happens.
void run_toggle(Host& host, AppState& state, const ArgsBody& body, const Responder& respond) {
  const char* name = kTogglePetPanel;
  auto pet_x = decode_i32(body, name, "petX");
  if (!pet_x.ok()) return respond(Answer::error(pet_x.error));
  auto pet_y = decode_i32(body, name, "petY");
  if (!pet_y.ok()) return respond(Answer::error(pet_y.error));
  auto pet_w = decode_u32(body, name, "petW");
  if (!pet_w.ok()) return respond(Answer::error(pet_w.error));
  auto pet_h = decode_u32(body, name, "petH");
  if (!pet_h.ok()) return respond(Answer::error(pet_h.error));
  auto scale = decode_f64(body, name, "scale");
  if (!scale.ok()) return respond(Answer::error(scale.error));

  toggle_pet_panel(
      host, state,
      PanelRequest{*pet_x.value, *pet_y.value, *pet_w.value, *pet_h.value, *scale.value});
  respond(Answer::value(nullptr));
}

}  // namespace

bool dispatch_command(Host& host, AppState& state, const std::string& name, ArgsBody body,
                      Responder respond) {
  if (name == kTogglePetPanel) {
    // The toggle runs on the task runtime and answers from there; its window
    // work reaches the main thread through the queue, after the answer.
    host.spawn_task([&host, &state, body = std::move(body), respond = std::move(respond)] {
      run_toggle(host, state, body, respond);
    });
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
    auto x = decode_i32(body, kMovePetWindow, "x");
    if (!x.ok()) {
      respond(Answer::error(x.error));
      return true;
    }
    auto y = decode_i32(body, kMovePetWindow, "y");
    if (!y.ok()) {
      respond(Answer::error(y.error));
      return true;
    }
    // On the main thread the queue runs the move at once, before the answer.
    host.run_on_main_thread([&host, px = *x.value, py = *y.value] { move_pet_to(host, px, py); });
    respond(Answer::value(nullptr));
    return true;
  }

  if (name == kDetectLocalLlm) {
    respond(Answer::value(detect_local_llm()));
    return true;
  }

  if (name == kCheckLocalServer) {
    auto port = decode_u16(body, kCheckLocalServer, "port");
    if (!port.ok()) {
      respond(Answer::error(port.error));
      return true;
    }
    respond(Answer::value(check_local_server(*port.value)));
    return true;
  }

  return false;
}

}  // namespace mivodesk_lib
