#!/usr/bin/env bash
# Installs what is missing, fetches JUCE and configures a Ninja build directory.
#   scripts/configure.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${1:-$root/build}"
shift || true

"$root/scripts/install-deps.sh"
juce_dir=$("$root/scripts/fetch-juce.sh")
mkdir -p "$build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNUVAREL_JUCE_DIR="$juce_dir" "$@" > "$build_dir/configure.log" 2>&1 || {
  cat "$build_dir/configure.log" >&2
  exit 1
}
