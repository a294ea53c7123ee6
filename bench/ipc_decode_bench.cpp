#include <benchmark/benchmark.h>

#include "core/arg_reader.h"

namespace mivodesk_lib {
namespace {

// The pet page sends one toggle per click; reading its five arguments should
// stay far below a frame's time.
void BM_DecodeToggleArgs(benchmark::State& state) {
  const auto body =
      nlohmann::json::parse(R"({"petX":1000,"petY":800,"petW":200,"petH":250,"scale":1.25})");
  for (auto _ : state) {
    const ArgReader args("toggle_pet_panel", body);
    benchmark::DoNotOptimize(args.i32("petX"));
    benchmark::DoNotOptimize(args.i32("petY"));
    benchmark::DoNotOptimize(args.u32("petW"));
    benchmark::DoNotOptimize(args.u32("petH"));
    benchmark::DoNotOptimize(args.f64("scale"));
  }
}
BENCHMARK(BM_DecodeToggleArgs);

// The error path builds its text, the float's shortest form included.
void BM_DecodeFloatRefusal(benchmark::State& state) {
  const auto body = nlohmann::json::parse(R"({"x":10.5,"y":3})");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ArgReader("move_pet_window", body).i32("x"));
  }
}
BENCHMARK(BM_DecodeFloatRefusal);

}  // namespace
}  // namespace mivodesk_lib
