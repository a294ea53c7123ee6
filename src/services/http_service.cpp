#include "services/http_service.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/arg_reader.h"
#include "services/http_engine.h"
#include "services/http_exchange.h"
#include "services/http_request.h"

namespace mivodesk_lib {
namespace {

using http::Exchange;
using http::HttpClient;

using Key = std::pair<std::string, std::uint32_t>;  // window label, request id

// The keys of exchanges that the page is done with, told from whichever
// thread finished them, until the main thread takes them out of the table.
class FinishedKeys {
 public:
  void add(Key key) {
    std::lock_guard guard(lock_);
    keys_.push_back(std::move(key));
  }
  std::vector<Key> take() {
    std::lock_guard guard(lock_);
    return std::exchange(keys_, {});
  }

 private:
  std::mutex lock_;
  std::vector<Key> keys_;
};

class HttpService : public ShellService {
 public:
  explicit HttpService(http::HttpClientOptions options)
      : start_(options.start_thread), client_(std::move(options)), engine_(client_, start_) {}

  // Requests still running end at once, so that no connection stays open to a
  // slow server once the service is gone.
  ~HttpService() override {
    for (auto& [key, exchange] : exchanges_) exchange->cancel();
  }

  bool call(const CallContext& ctx, const std::string& name, const nlohmann::json& args,
            Responder respond) override {
    forget_finished();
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
  void fetch(const CallContext& ctx, const nlohmann::json& args, Responder respond) {
    auto parsed = http::parse_fetch_args(client_.scope(), args);
    if (!parsed) {
      respond(std::move(parsed).failure());
      return;
    }
    std::uint32_t rid = next_rid_++;
    Key key{ctx.window_label, rid};
    auto exchange = std::make_shared<Exchange>([finished = finished_, key] { finished->add(key); });
    exchanges_[key] = exchange;
    if (!engine_.submit(std::move(*parsed), exchange)) {
      exchange->fail("failed to start the request");
    }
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

  // Forgets the requests whose page has taken all there is to take, each
  // found by its key.
  void forget_finished() {
    for (const Key& key : finished_->take()) exchanges_.erase(key);
  }

  const runtime::ThreadStart start_;
  const HttpClient client_;
  http::TransferEngine engine_;  // after client_, which its transfers use to the end
  std::shared_ptr<FinishedKeys> finished_ = std::make_shared<FinishedKeys>();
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
