#include <benchmark/benchmark.h>

#include "commands/arg_decode.h"

namespace mivodesk_lib {
namespace {

// The pet page sends one toggle per click; decoding its five arguments should
// stay far below a frame's time.
void BM_DecodeToggleArgs(benchmark::State& state) {
  const ArgsBody body{
      nlohmann::json::parse(R"({"petX":1000,"petY":800,"petW":200,"petH":250,"scale":1.25})")};
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_i32(body, "toggle_pet_panel", "petX"));
    benchmark::DoNotOptimize(decode_i32(body, "toggle_pet_panel", "petY"));
    benchmark::DoNotOptimize(decode_u32(body, "toggle_pet_panel", "petW"));
    benchmark::DoNotOptimize(decode_u32(body, "toggle_pet_panel", "petH"));
    benchmark::DoNotOptimize(decode_f64(body, "toggle_pet_panel", "scale"));
  }
}
BENCHMARK(BM_DecodeToggleArgs);

// The error path builds its text, the float's shortest form included.
void BM_DecodeFloatRefusal(benchmark::State& state) {
  const ArgsBody body{nlohmann::json::parse(R"({"x":10.5,"y":3})")};
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_i32(body, "move_pet_window", "x"));
  }
}
BENCHMARK(BM_DecodeFloatRefusal);

}  // namespace
}  // namespace mivodesk_lib
