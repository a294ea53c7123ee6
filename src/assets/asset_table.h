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

// Resolves a request path to a file of the table: trailing "/" dropped,
// percent-decoded (invalid UTF-8 becomes U+FFFD), then the name, name + ".html",
// name + "/index.html" and "index.html" are tried in order. An entry that does
// not decompress counts as absent. Nothing found: nullopt.
// `request_path` is the URL's path only: the caller strips the query and the
// fragment first, since a "?" or "#" left in it would become part of the key.
// The lookup only compares keys of the compiled-in table, so no path (not even
// one with ".." segments) can reach the disk.
std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path);

}  // namespace mivodesk_lib
