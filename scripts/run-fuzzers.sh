#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time
# from the committed seed corpus. A crash fails the run and leaves its input in the
# build directory; turn it into a regression test.
#   scripts/run-fuzzers.sh [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-${NUVAREL_FUZZ_SECONDS:-60}}"
build_dir="${NUVAREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${NUVAREL_JOBS:-$(nproc)}"

export CC=clang CXX=clang++
"$root/scripts/configure.sh" "$build_dir" -DNUVAREL_FUZZ=ON -DNUVAREL_SANITIZE=address \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$build_dir" -j "$jobs" --target nuvarel-fuzz-state nuvarel-fuzz-osc nuvarel-fuzz-sofa

for name in state osc sofa; do
  # Saved states come as large as a project holds: long enough inputs to nest tens of
  # thousands of levels deep, with the state's own tags to mutate with.
  options=(-max_len=4096)
  [ "$name" = state ] && options=(-max_len=262144 -dict="$root/tests/fuzz/state.dict")
  # SOFA files are HDF5: the seed is a whole small set, mutated within its size.
  [ "$name" = sofa ] && options=(-max_len=32768)
  corpus="$build_dir/fuzz-corpus-$name"
  mkdir -p "$corpus"
  cp -n "$root/tests/fuzz/corpus/$name/"* "$corpus/" 2> /dev/null || true
  echo "fuzzing $name for $seconds s"
  ( cd "$build_dir" && ASAN_OPTIONS=detect_leaks=0 "$build_dir/tests/fuzz/nuvarel-fuzz-$name" \
      -max_total_time="$seconds" "${options[@]}" -timeout=10 -print_final_stats=1 "$corpus" 2>&1 \
      | grep -E "stat::number_of_executed_units|Done|ERROR|SUMMARY|crash-" )
done
