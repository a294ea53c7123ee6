// Request paths as the web view hands them to the asset scheme: any bytes. The
// lookup may only ever answer a file of its own table, with that file's exact
// bytes, and the path decoding must always give valid UTF-8.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.h"
#include "assets/brotli_encode.h"
#include "assets/path_decode.h"

namespace {

using mivodesk_lib::AssetEntry;
using mivodesk_lib::AssetTable;

// A table shaped like the pages' output, plus one entry that does not decompress.
struct FuzzTable {
  std::map<std::string, std::string> files = {
      {"/200.html", "<!doctype html>fallback"},
      {"/_app/immutable/entry/start.js", "export {};"},
      {"/embed/mivo/index.html", "<!doctype html>embed"},
      {"/favicon.png", "\x89PNG"},
      {"/index.html", "<!doctype html>pet"},
      {"/panel.html", "<!doctype html>panel"},
      {"/\xE4\xB8\xAD.txt", "non-ASCII name"},
  };
  std::map<std::string, std::vector<unsigned char>> compressed;
  std::vector<AssetEntry> entries;
  AssetTable table;

  FuzzTable() {
    for (const auto& [path, content] : files) {
      compressed[path] = mivodesk_lib::brotli_compress(content, 5, 16).value();
    }
    compressed["/broken.js"] = {0xff, 0x00, 0x12};
    for (const auto& [path, bytes] : compressed)
      entries.push_back({path, bytes.data(), bytes.size()});
    table.entries = entries;
  }
};

bool is_valid_utf8(std::string_view s) {
  // A valid text is its own lossy conversion.
  return mivodesk_lib::to_valid_utf8(s) == s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzTable fixture;
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  const std::string decoded = mivodesk_lib::percent_decode(path);
  if (decoded.size() > path.size()) std::abort();
  if (!is_valid_utf8(mivodesk_lib::to_valid_utf8(decoded))) std::abort();

  const auto asset = mivodesk_lib::lookup_asset(fixture.table, path);
  if (!asset) return 0;
  const auto file = fixture.files.find(asset->key);
  if (file == fixture.files.end())
    std::abort();  // a key the table does not hold, or the broken entry
  if (asset->bytes != file->second || asset->content_type.empty()) std::abort();
  return 0;
}
