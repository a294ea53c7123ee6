#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivodesk_lib {

// One compiled-in file: its absolute path ("/panel.html") and Brotli bytes.
struct AssetEntry {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

// The table of every file of the pages' build output, sorted by path.
struct AssetTable {
  std::span<const AssetEntry> entries;
};

// A file found for a request path: the key that matched, its uncompressed
// bytes and the content type to serve it with.
struct Asset {
  std::string key;
  std::string bytes;
  std::string content_type;
};

// The table compiled into the executable (generated at build time).
const AssetTable& embedded_asset_table();

// Resolves a request path (no query or fragment) to a file of the table:
// trailing "/" dropped, percent-decoded, then the name, name + ".html",
// name + "/index.html" and "index.html" are tried in order. An entry that does
// not decompress counts as absent. Nothing found: nullopt.
std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path);

}  // namespace mivodesk_lib
