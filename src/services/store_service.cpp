#include "services/store_service.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "core/arg_reader.h"
#include "runtime/task_runtime.h"
#include "services/store_file.h"
#include "services/store_paths.h"

namespace mivodesk_lib {
namespace {

using nlohmann::json;

// One store's file. Saves run on workers in any order, so each carries a
// sequence number and a save writes the newest snapshot taken so far; a save
// whose snapshot an earlier write already covered has nothing left to do.
struct StoreDisk {
  std::filesystem::path dir;
  std::string name;

  std::mutex lock;  // held while writing, and over the fields below
  std::uint64_t newest_seq = 0;
  std::string newest_bytes;
  std::uint64_t written_seq = 0;

  void offer(std::uint64_t seq, std::string bytes) {
    std::lock_guard guard(lock);
    if (seq > newest_seq) {
      newest_seq = seq;
      newest_bytes = std::move(bytes);
    }
  }

  // Answers with the outcome of a write at least as new as snapshot `seq`.
  Answer write_through(std::uint64_t seq) {
    std::lock_guard guard(lock);
    if (written_seq >= seq) return Answer::value(nullptr);
    auto written = store::write_file_atomically(dir, name, newest_bytes);
    if (!written) return written.failure();
    written_seq = newest_seq;
    return Answer::value(nullptr);
  }
};

struct Store {
  std::string name;
  json data = json::object();
  std::uint64_t saves = 0;
  std::shared_ptr<StoreDisk> disk;
};

class StoreService : public ShellService {
 public:
  explicit StoreService(std::filesystem::path dir) : dir_(std::move(dir)) {}

  bool call(const CallContext&, const std::string& name, const json& args,
            Responder respond) override {
    if (name == "store:load") {
      respond(load(name, args));
    } else if (name == "store:get_store") {
      respond(get_store(name, args));
    } else if (name == "store:save") {
      save(name, args, std::move(respond));
    } else if (is_store_op(name)) {
      respond(run_op(name, args));
    } else {
      return false;
    }
    return true;
  }

 private:
  static bool is_store_op(const std::string& name) {
    static constexpr std::string_view kOps[] = {
        "store:get",  "store:set",    "store:has",     "store:delete", "store:clear", "store:reset",
        "store:keys", "store:values", "store:entries", "store:length", "store:reload"};
    for (auto op : kOps) {
      if (name == op) return true;
    }
    return false;
  }

  static Result<std::string> store_name(const ArgReader& reader) {
    MIVO_TRY(name, reader.string("name"));
    if (!store::valid_store_name(*name))
      return reader.invalid("name", "invalid store name " + *name);
    return name;
  }

  Answer load(const std::string& command, const json& args) {
    MIVO_TRY(name, store_name(ArgReader(command, args)));
    if (auto it = by_name_.find(*name); it != by_name_.end()) return Answer::value(it->second);
    remove_stale_temporaries(*name);
    MIVO_TRY(read, store::read_store_file(dir_, *name));
    std::uint32_t rid = next_rid_++;
    auto disk = std::make_shared<StoreDisk>();
    disk->dir = dir_;
    disk->name = *name;
    stores_[rid] = Store{*name, std::move(*read), 0, std::move(disk)};
    by_name_[*name] = rid;
    return Answer::value(rid);
  }

  // A store is loaded once, before any save of it, so every temporary file of
  // it found now was left by a save of an earlier run that was cut off. A long
  // name is cut in its temporaries' names, so another loaded store's save may
  // be making one that looks alike; those are left for a later start.
  void remove_stale_temporaries(const std::string& name) {
    const std::string prefix = store::temporary_prefix(name);
    for (const auto& [loaded, rid] : by_name_) {
      if (store::temporary_prefix(loaded) == prefix) return;
    }
    store::remove_stale_temporaries(dir_, name);
  }

  Answer get_store(const std::string& command, const json& args) {
    MIVO_TRY(name, store_name(ArgReader(command, args)));
    auto it = by_name_.find(*name);
    return Answer::value(it == by_name_.end() ? json(nullptr) : json(it->second));
  }

  Result<Store*> find(const ArgReader& reader) {
    MIVO_TRY(rid, reader.u32("rid"));
    auto it = stores_.find(*rid);
    if (it == stores_.end()) return Failure{"invalid store id " + std::to_string(*rid)};
    return &it->second;
  }

  Answer run_op(const std::string& op, const json& args) {
    const ArgReader reader(op, args);
    MIVO_TRY(store, find(reader));
    json& data = (*store)->data;

    if (op == "store:clear" || op == "store:reset") {
      data = json::object();  // no store has defaults to reset to
      return Answer::value(nullptr);
    }
    if (op == "store:keys" || op == "store:values" || op == "store:entries") {
      json list = json::array();
      for (const auto& [key, value] : data.items()) {
        list.push_back(op == "store:keys"     ? json(key)
                       : op == "store:values" ? value
                                              : json::array({key, value}));
      }
      return Answer::value(std::move(list));
    }
    if (op == "store:length") return Answer::value(data.size());
    if (op == "store:reload") {
      MIVO_TRY(read, store::read_store_file(dir_, (*store)->name));
      data = std::move(*read);
      return Answer::value(nullptr);
    }

    MIVO_TRY(key, reader.string("key"));
    auto it = data.find(*key);
    const bool exists = it != data.end();
    if (op == "store:get") return Answer::value(json::array({exists ? *it : json(), exists}));
    if (op == "store:has") return Answer::value(exists);
    if (op == "store:delete") {
      if (exists) data.erase(it);
      return Answer::value(exists);
    }
    // store:set; a missing value sets null, as JSON has no "undefined".
    data[*key] = args.contains("value") ? args["value"] : json();
    return Answer::value(nullptr);
  }

  void save(const std::string& command, const json& args, Responder respond) {
    auto found = find(ArgReader(command, args));
    if (!found) {
      respond(std::move(found).failure());
      return;
    }
    Store* store = *found;
    std::uint64_t seq = ++store->saves;
    store->disk->offer(seq, store->data.dump(2, ' ', false, json::error_handler_t::replace));
    // The responder is shared: the task may never start, and the call is
    // then answered here.
    auto answer = std::make_shared<Responder>(std::move(respond));
    auto spawned = runtime::spawn_task(
        [disk = store->disk, seq, answer] { (*answer)(disk->write_through(seq)); });
    if (!spawned) (*answer)(spawned.failure());
  }

  std::filesystem::path dir_;
  std::map<std::uint32_t, Store> stores_;  // main thread only
  std::map<std::string, std::uint32_t> by_name_;
  std::uint32_t next_rid_ = 1;
};

}  // namespace

std::unique_ptr<ShellService> make_store_service() {
  return make_store_service(store::default_data_dir());
}

std::unique_ptr<ShellService> make_store_service(std::filesystem::path data_dir) {
  return std::make_unique<StoreService>(std::move(data_dir));
}

}  // namespace mivodesk_lib
