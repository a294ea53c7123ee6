/*
 * Tests asset lookup over tables whose bytes are Brotli-compressed when the test runs. A request
 * path is percent-decoded, made valid UTF-8 and resolved to a key, whose bytes are decompressed
 * and returned with a content type. The cases fix the fallbacks: the root or an empty path goes to
 * /index.html, a bare name to NAME.html or NAME/index.html, and anything unknown to /index.html.
 * Entries that do not decompress are skipped. Separate tests cover the Brotli decoder, content
 * types by extension and path decoding on their own.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/brotli_decode.h"
#include "assets/brotli_encode.h"
#include "assets/content_type.h"
#include "assets/path_decode.h"

namespace mivodesk_lib {
namespace {

// Quality 5 with the Brotli library's default window size.
std::vector<unsigned char> brotli(std::string_view raw) {
  return brotli_compress(raw, 5, BROTLI_DEFAULT_WINDOW).value();
}

// Owns the bytes behind an AssetTable built in a test. The map keeps the keys
// sorted the same way the generator sorts them.
class TestTable {
 public:
  TestTable& add(const std::string& path, std::string_view content) {
    return add_raw(path, brotli(content));
  }
  TestTable& add_raw(const std::string& path, std::vector<unsigned char> bytes) {
    files_[path] = std::move(bytes);
    return *this;
  }
  // Rebuilds the entries from the map on each call; they point into files_, so call table() again
  // after any add, and keep the TestTable alive while its table is in use.
  const AssetTable& table() {
    entries_.clear();
    for (const auto& [path, bytes] : files_) entries_.push_back({path, bytes.data(), bytes.size()});
    table_.entries = entries_;
    return table_;
  }

 private:
  std::map<std::string, std::vector<unsigned char>> files_;
  std::vector<AssetEntry> entries_;
  AssetTable table_;
};

// Pseudo-random bytes that depend only on the seed, since mt19937 is exactly specified; such bytes
// barely compress.
std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

struct LookupCase {
  std::string request;
  std::string key;
  std::string content_type;
};

TEST(AssetLookup, ResolvesRequestPaths) {
  TestTable files;
  files.add("/index.html", "pet shell")
      .add("/panel.html", "panel shell")
      .add("/embed/mivo/index.html", "embed shell")
      .add("/_app/immutable/x.js", "export const x = 1;")
      .add("/_app/immutable/assets/a.css", "body{}")
      .add("/pet-packages/mivo/manifest.json", "{}")
      .add("/favicon.png", "png")
      .add("/" + kReplacement + "logo.png", "replaced");
  const AssetTable& table = files.table();

  // %C0%AF decodes to two replacement characters, as the decoder table below shows, so it matches
  // no key and falls back; %FF and the truncated %E2%82 each give exactly one and so reach the
  // logo key.
  const std::vector<LookupCase> cases = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/panel", "/panel.html", "text/html"},
      {"/panel/", "/panel.html", "text/html"},
      {"/panel.html", "/panel.html", "text/html"},
      {"/embed/mivo", "/embed/mivo/index.html", "text/html"},
      {"/embed/mivo/", "/embed/mivo/index.html", "text/html"},
      {"/_app/immutable/x.js", "/_app/immutable/x.js", "text/javascript"},
      {"/_app/immutable/assets/a.css", "/_app/immutable/assets/a.css", "text/css"},
      {"/pet-packages/mivo/manifest.json", "/pet-packages/mivo/manifest.json", "application/json"},
      {"/favicon%2Epng", "/favicon.png", "image/png"},
      {"/%66avicon%2epng", "/favicon.png", "image/png"},
      {"/no/such/file.js", "/index.html", "text/html"},
      // Doubled slashes collapse, as between the segments of a key.
      {"/embed//mivo//", "/embed/mivo/index.html", "text/html"},
      // Invalid UTF-8 becomes U+FFFD: one per maximal invalid subsequence.
      {"/%FFlogo.png", "/" + kReplacement + "logo.png", "image/png"},
      {"/%E2%82logo.png", "/" + kReplacement + "logo.png", "image/png"},
      {"/%C0%AFlogo.png", "/index.html", "text/html"},
      // Keys are only compared, never opened, so ".." reaches nothing.
      {"/../panel.html", "/index.html", "text/html"},
      {"/%2e%2e/panel.html", "/index.html", "text/html"},
      {"/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html"},
      // The caller strips the query; one left in is part of the name.
      {"/panel?x=1", "/index.html", "text/html"},
  };
  const std::map<std::string, std::string> content = {
      {"/index.html", "pet shell"},
      {"/panel.html", "panel shell"},
      {"/embed/mivo/index.html", "embed shell"},
      {"/_app/immutable/x.js", "export const x = 1;"},
      {"/_app/immutable/assets/a.css", "body{}"},
      {"/pet-packages/mivo/manifest.json", "{}"},
      {"/favicon.png", "png"},
      {"/" + kReplacement + "logo.png", "replaced"},
  };
  // Every case must yield an asset, because an unknown path still falls back to the index.
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.request);
    const std::optional<Asset> asset = lookup_asset(table, c.request);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(asset->content_type, c.content_type);
    EXPECT_EQ(asset->bytes, content.at(c.key));
  }
}

// Neither /panel itself, which holds bytes that are not Brotli, nor /panel.html, a stream cut in
// half, can be decompressed, so the lookup passes over both and answers with /panel/index.html.
TEST(AssetLookup, SkipsEntriesThatDoNotDecompress) {
  std::vector<unsigned char> truncated = brotli(noise(2000, 1));
  truncated.resize(truncated.size() / 2);
  TestTable files;
  files.add_raw("/panel", {'n', 'o', 't', ' ', 'b', 'r'})
      .add_raw("/panel.html", truncated)
      .add("/panel/index.html", "panel shell")
      .add("/index.html", "pet shell");
  const std::optional<Asset> asset = lookup_asset(files.table(), "/panel");
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->key, "/panel/index.html");
  EXPECT_EQ(asset->bytes, "panel shell");
}

// Without a usable /index.html the fallback has nothing to give, so the root and unknown paths
// find nothing while /panel still resolves; an empty table finds nothing at all.
TEST(AssetLookup, NothingFoundWithoutAUsableIndex) {
  TestTable without_index;
  without_index.add("/panel.html", "panel shell");
  EXPECT_FALSE(lookup_asset(without_index.table(), "/").has_value());
  EXPECT_FALSE(lookup_asset(without_index.table(), "/missing").has_value());
  EXPECT_TRUE(lookup_asset(without_index.table(), "/panel").has_value());

  TestTable broken_index;
  broken_index.add_raw("/index.html", {0xFF, 0xFF, 0xFF});
  EXPECT_FALSE(lookup_asset(broken_index.table(), "/").has_value());

  EXPECT_FALSE(lookup_asset(AssetTable{}, "/").has_value());
}

TEST(AssetLookup, LargeEntriesDecompressExactly) {
  // Incompressible bytes need many input buffers; repetitive text many output
  // buffers per input buffer.
  std::string text;
  while (text.size() < 300000) text += "export function f" + std::to_string(text.size()) + "(){}\n";
  const std::string random = noise(50000, 7);
  TestTable files;
  files.add("/index.html", "pet shell").add("/big.js", text).add("/big.png", random);
  // Exact equality over 300000 and 50000 bytes catches any buffer boundary that drops or repeats
  // bytes.
  EXPECT_EQ(lookup_asset(files.table(), "/big.js")->bytes, text);
  EXPECT_EQ(lookup_asset(files.table(), "/big.png")->bytes, random);
}

// The decoder returns bytes only for input that is exactly one finished stream. A stream one byte
// short, one followed by an extra byte, empty input and plain text are all refused. The compressed
// empty string is not empty input, so it decodes to an empty string.
TEST(AssetBrotli, AcceptsOnlyOneCompleteStream) {
  const std::string raw = noise(9000, 3);
  const std::vector<unsigned char> good = brotli(raw);
  EXPECT_EQ(brotli_decompress(good), raw);
  EXPECT_EQ(brotli_decompress(brotli("")), "");

  std::vector<unsigned char> truncated(good.begin(), good.end() - 1);
  std::vector<unsigned char> trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(truncated).has_value());
  EXPECT_FALSE(brotli_decompress(trailing).has_value());
  EXPECT_FALSE(brotli_decompress({}).has_value());
  const std::vector<unsigned char> garbage = {'<', 'h', 't', 'm', 'l', '>'};
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
}

// The type comes from the text after the last dot of the last segment, ignoring case. /A.CSS is
// text/css, and /archive.tar.gz looks only at gz, which is not listed. /dir.js/no-extension has no
// extension because its dot is in an earlier segment, and /trailing. has an empty one.
TEST(AssetContentType, ByExtensionOfTheLastSegment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/_app/immutable/entry/start.Ab1_x.js", "text/javascript"},
      {"/worker.mjs", "text/javascript"},
      {"/A.CSS", "text/css"},
      {"/_app/version.json", "application/json"},
      {"/favicon.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/a.webp", "image/webp"},
      {"/a.jpg", "image/jpeg"},
      {"/f.woff2", "font/woff2"},
      {"/robots.txt", "text/plain"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.js/no-extension", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

// Only % followed by two hex digits decodes: a short or non-hex escape stays literal, + stays +,
// %2F becomes a real slash and %00 a NUL byte. Each maximal invalid subsequence then becomes one
// U+FFFD. So %E2%82x gives one replacement and then x. %C0%AF, %ED%A0%80 and %F4%90%80%80 give one
// per byte, because their lead bytes cannot start a valid sequence with those continuation bytes.
TEST(AssetPathDecode, PercentDecodingAndLossyUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/plain/path.js", "/plain/path.js"},
      {"/a%20b", "/a b"},
      {"/a+b", "/a+b"},
      {"/%2F%2f", "///"},
      {"/100%", "/100%"},
      {"/%4", "/%4"},
      {"/%zz%4g", "/%zz%4g"},
      {"/%00x", std::string("/\0x", 3)},
      {"/%C3%A9", "/\xC3\xA9"},
      {"/%F0%9F%90%99", "/\xF0\x9F\x90\x99"},
      {"/\xE5\x9B\xBE", "/\xE5\x9B\xBE"},
      {"/%FF", "/" + kReplacement},
      {"/%80%80", "/" + kReplacement + kReplacement},
      {"/%E2%82", "/" + kReplacement},
      {"/%E2%82x", "/" + kReplacement + "x"},
      {"/%F0%9F%90", "/" + kReplacement},
      {"/%C0%AF", "/" + kReplacement + kReplacement},
      {"/%ED%A0%80", "/" + kReplacement + kReplacement + kReplacement},
      {"/%F4%90%80%80", "/" + kReplacement + kReplacement + kReplacement + kReplacement},
      {"/%C3%C3%A9", "/" + kReplacement + "\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_valid_utf8(percent_decode(in)), out) << in;
}

}  // namespace
}  // namespace mivodesk_lib
