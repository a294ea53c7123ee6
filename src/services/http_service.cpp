#include "services/http_service.h"

#include <cstdint>
#include <map>
#include <utility>

#include "core/arg_reader.h"
#include "runtime/task_runtime.h"
#include "services/http_exchange.h"
#include "services/http_request.h"
#include "services/http_transfer.h"

namespace mivodesk_lib {
namespace {

using http::Exchange;
using http::HttpClient;

class HttpService : public ShellService {
 public:
  explicit HttpService(http::HttpClientOptions options)
      : client_(std::make_shared<HttpClient>(std::move(options))) {}

  // Requests still running stop at their next progress check, so that no worker
  // stays blocked on a slow server once the service is gone.
  ~HttpService() override {
    for (auto& [key, exchange] : exchanges_) exchange->cancel();
  }

  bool call(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
            Responder respond) override {
    prune();
    if (name == "http:fetch") {
      fetch(ctx, args, std::move(respond));
    } else if (name == "http:fetch_send" || name == "http:fetch_read_body") {
      auto exchange = find(ctx, name, args, respond);
      if (!exchange) return true;
      if (name == "http:fetch_send") {
        exchange->await_head(std::move(respond));
      } else {
        exchange->await_body(std::move(respond));
      }
    } else if (name == "http:fetch_cancel" || name == "http:fetch_cancel_body") {
      cancel(ctx, name, args, std::move(respond));
    } else {
      return false;
    }
    return true;
  }

  // A page that has gone takes nothing more: its requests end now rather than
  // at their service's pace.
  void page_gone(const std::string& window_label) override {
    std::erase_if(exchanges_, [&window_label](auto& entry) {
      if (entry.first.first != window_label) return false;
      entry.second->cancel();
      return true;
    });
  }

 private:
  using Key = std::pair<std::string, std::uint32_t>;  // window label, request id

  void fetch(const CallContext& ctx, const nlohmann::json& args, Responder respond) {
    auto parsed = http::parse_fetch_args(client_->scope(), args);
    if (!parsed) {
      respond(std::move(parsed).failure());
      return;
    }
    std::uint32_t rid = next_rid_++;
    auto exchange = std::make_shared<Exchange>();
    exchanges_[{ctx.window_label, rid}] = exchange;
    auto request = std::make_shared<http::PageRequest>(std::move(*parsed));
    // On a thread of its own: a server that accepts and never answers holds
    // its request until the stall limit, and must hold nothing else.
    const bool started = runtime::spawn_blocking([client = client_, exchange, request] {
      http::run_transfer(*client, std::move(*request), *exchange);
    });
    if (!started) exchange->fail("failed to start the request");
    respond(Answer::value(rid));
  }

  std::shared_ptr<Exchange> find(const CallContext& ctx, const std::string& name,
                                 const nlohmann::json& args, const Responder& respond) {
    auto rid = ArgReader(name, args).u32("rid");
    if (!rid) {
      respond(std::move(rid).failure());
      return nullptr;
    }
    auto it = exchanges_.find({ctx.window_label, *rid});
    if (it == exchanges_.end()) {
      respond(Answer::error("invalid request id " + std::to_string(*rid)));
      return nullptr;
    }
    return it->second;
  }

  // Cancelling a request that has already ended, or is unknown, does nothing:
  // a page may abort just as its request finishes.
  void cancel(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
              Responder respond) {
    auto rid = ArgReader(name, args).u32("rid");
    if (!rid) {
      respond(std::move(rid).failure());
      return;
    }
    if (auto it = exchanges_.find({ctx.window_label, *rid}); it != exchanges_.end()) {
      it->second->cancel();
      exchanges_.erase(it);
    }
    respond(Answer::value(nullptr));
  }

  // Forgets the requests whose page has taken all there is to take.
  void prune() {
    std::erase_if(exchanges_, [](const auto& entry) { return entry.second->finished(); });
  }

  std::shared_ptr<HttpClient> client_;                  // shared with the transfers in flight
  std::map<Key, std::shared_ptr<Exchange>> exchanges_;  // main thread only
  std::uint32_t next_rid_ = 1;
};

}  // namespace

std::unique_ptr<ShellService> make_http_service() {
  return make_http_service(http::configured_client_options());
}

std::unique_ptr<ShellService> make_http_service(http::HttpClientOptions options) {
  return std::make_unique<HttpService>(std::move(options));
}

}  // namespace mivodesk_lib
