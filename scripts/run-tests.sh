#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${NUVAREL_BUILD_DIR:-$root/build}"
jobs="${NUVAREL_JOBS:-$(nproc)}"

"$root/scripts/configure.sh" "$build_dir"
cmake --build "$build_dir" -j "$jobs"
# Serially: instances bind the loopback OSC port, and the timing-sensitive tests want the cores.
ctest --test-dir "$build_dir" --output-on-failure

# Restores and the OSC path under libFuzzer, bounded, from the committed seed corpus.
"$root/scripts/run-fuzzers.sh" "${NUVAREL_FUZZ_SECONDS:-60}"
