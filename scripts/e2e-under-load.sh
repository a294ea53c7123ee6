#!/usr/bin/env bash
# Runs the whole end-to-end suite several times at once, in rounds, on a
# machine kept busy by the sanitizer builds rebuilt from scratch in a loop:
# the load under which a racy test shows itself. Each run has a network
# namespace of its own, so it has its own loopback, fixture ports and
# single-instance port, and a temporary folder of its own.
#
#   make build build-test
#   sudo scripts/e2e-under-load.sh [RUNS_AT_ONCE] [ROUNDS]    # 5 and 2 by default
#
# It needs root (ip netns). It is not part of `make test`. Every run's output
# and failure screenshots go to test-results/e2e-load/<time>/round-R/run-N/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
runs=${1:-5}
rounds=${2:-2}

for f in build/mivo build-test/mivo build/web/index.html build-test/test-ca/ca.pem; do
  [[ -e $f ]] || { echo "e2e-under-load: $f is missing; run 'make build build-test' first" >&2; exit 2; }
done
[[ $(id -u) -eq 0 ]] || { echo "e2e-under-load: network namespaces need root" >&2; exit 2; }

out=$repo/test-results/e2e-load/$(date +%Y%m%d-%H%M%S)
mkdir -p "$out"
prefix=mivo-load-$$
load_pid=""
tmps=()

cleanup() {
  if [[ -n $load_pid ]]; then
    kill -- "-$load_pid" 2>/dev/null || true
    while kill -0 -- "-$load_pid" 2>/dev/null; do sleep 1; done
    rm -rf "$out"/load-build-*
  fi
  ((${#tmps[@]})) && rm -rf "${tmps[@]}"
  for ns in $(ip netns list | awk -v p="$prefix-" 'index($1, p) == 1 { print $1 }'); do
    ip netns del "$ns"
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The load: both sanitizer builds of the native tests, from scratch, one after
# the other, for as long as the runs go on. In a session of its own, so that
# one signal ends the loop and the compilers it started.
setsid bash -c '
  while :; do
    for s in address,undefined thread; do
      d="$1/load-build-${s%%,*}"
      rm -rf "$d"
      cmake -S . -B "$d" -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE="$s" >/dev/null 2>&1 || true
      cmake --build "$d" -j "$(nproc)" --target mivo_tests >/dev/null 2>&1 || true
    done
  done' load "$out" &
load_pid=$!

passed=0
failed=0
for ((r = 1; r <= rounds; r++)); do
  pids=()
  for ((n = 1; n <= runs; n++)); do
    ns=$prefix-$r-$n
    dir=$out/round-$r/run-$n
    # A short temporary folder: the browser of the embed tests puts a socket
    # in it, and a socket's path has a small limit.
    tmps+=("$(mktemp -d -t mivo-load-XXXXXX)")
    mkdir -p "$dir/artifacts"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip netns exec "$ns" env TMPDIR="${tmps[-1]}" MIVO_E2E_ARTIFACTS="$dir/artifacts" \
      MIVO_BIN="$repo/build/mivo" MIVO_TEST_BIN="$repo/build-test/mivo" \
      MIVO_WEB_DIR="$repo/build/web" MIVO_TEST_CA_DIR="$repo/build-test/test-ca" \
      npx vitest run --config tests/e2e/vitest.config.ts >"$dir/log" 2>&1 &
    pids+=($!)
  done
  for ((n = 1; n <= runs; n++)); do
    if wait "${pids[n - 1]}"; then
      passed=$((passed + 1))
      echo "round $r, run $n: passed"
    else
      failed=$((failed + 1))
      echo "round $r, run $n: FAILED, see $out/round-$r/run-$n/log"
    fi
    ip netns del "$prefix-$r-$n"
  done
  rm -rf "${tmps[@]}"
  tmps=()
done
echo "e2e-under-load: $passed of $((passed + failed)) whole runs passed ($out)"
[[ $failed -eq 0 ]]
