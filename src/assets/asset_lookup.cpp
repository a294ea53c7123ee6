#include <algorithm>
#include <array>

#include "assets/asset_table.h"
#include "assets/brotli_decode.h"
#include "assets/content_type.h"
#include "assets/path_decode.h"

namespace mivodesk_lib {
namespace {

// A table key for a name: "/" in front of each of its segments. Empty segments
// (from doubled slashes) are dropped, so every key has the form the generator
// writes. The key is only ever compared with the table's own keys; nothing here
// touches the disk, so segments such as ".." merely fail to match.
std::string key_for(std::string_view name) {
  std::string key;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view segment = name.substr(0, slash);
    if (!segment.empty()) {
      key += '/';
      key += segment;
    }
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return key.empty() ? "/" : key;
}

const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  const auto it = std::lower_bound(
      table.entries.begin(), table.entries.end(), key,
      [](const AssetEntry& entry, std::string_view wanted) { return entry.path < wanted; });
  return it != table.entries.end() && it->path == key ? &*it : nullptr;
}

}  // namespace

std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  const std::string path = to_valid_utf8(percent_decode(request_path));

  std::string_view name = path;
  if (name.empty()) {
    name = "index.html";
  } else if (name.front() == '/') {
    name.remove_prefix(1);
  }

  const std::string base(name);
  const std::array<std::string, 4> keys = {key_for(base), key_for(base + ".html"),
                                           key_for(base + "/index.html"), key_for("index.html")};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // "index.html" itself would otherwise be tried twice.
    if (std::find(keys.begin(), keys.begin() + i, keys[i]) != keys.begin() + i) continue;
    const AssetEntry* entry = find_entry(table, keys[i]);
    if (entry == nullptr) continue;
    std::optional<std::string> bytes = brotli_decompress({entry->data, entry->size});
    if (!bytes) continue;
    return Asset{keys[i], std::move(*bytes), std::string(content_type_for(keys[i]))};
  }
  return std::nullopt;
}

}  // namespace mivodesk_lib
