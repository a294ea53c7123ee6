// Serving the largest page script: table lookup plus Brotli decompression,
// which the shell does on every request since nothing is cached.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/brotli_encode.h"

namespace mivodesk_lib {
namespace {

// A script-like payload of about 280 KB: statements of a few shapes with
// short names and numbers in them. It compresses about 3.5 times, a little
// worse than a real minified bundle, so the figure errs on the slow side.
std::string script_payload() {
  static constexpr const char* kShapes[] = {"function @(@,@){return @.get(@)}",
                                            "const @=@(@,#);",
                                            "if(@===void 0)@=#;else @(@);",
                                            "@.@=(@,@)=>@+@*#;",
                                            "return{@:@,@:#}}",
                                            "for(let @=0;@<#;@++)@.push(@);",
                                            "class @ extends @{constructor(){super(),this.@=#}}"};
  std::string out;
  unsigned state = 12345;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
  while (out.size() < 280 * 1024) {
    for (const char* c = kShapes[next() % 7]; *c != '\0'; ++c) {
      if (*c == '@') {
        const unsigned name = next() % 60;
        out += static_cast<char>('a' + name % 26);
        if (name >= 26) out += static_cast<char>('A' + name / 26 % 26);
      } else if (*c == '#') {
        out += std::to_string(next() % 100);
      } else {
        out += *c;
      }
    }
  }
  return out;
}

std::vector<unsigned char> compress(const std::string& raw) {
  // Quality and window as the asset generator chooses them for a file this size.
  return brotli_compress(raw, 9, 19).value();
}

void BM_LookupLargestScript(benchmark::State& state) {
  const std::string raw = script_payload();
  const std::vector<unsigned char> script = compress(raw);
  const std::vector<unsigned char> shell = compress("<!doctype html><html></html>");
  const AssetEntry entries[] = {
      {"/_app/immutable/nodes/2.big.js", script.data(), script.size()},
      {"/index.html", shell.data(), shell.size()},
  };
  const AssetTable table{entries};
  for (auto _ : state) {
    std::optional<Asset> asset = lookup_asset(table, "/_app/immutable/nodes/2.big.js");
    benchmark::DoNotOptimize(asset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
  state.counters["compressed_kb"] = static_cast<double>(script.size()) / 1024;
}
BENCHMARK(BM_LookupLargestScript)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mivodesk_lib
