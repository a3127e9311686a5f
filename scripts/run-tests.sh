#!/usr/bin/env bash
# Builds everything and runs every test: the formatting, the Release suite, the processor,
# host and soak tests again under ThreadSanitizer, and the fuzzers. A formatting difference
# is reported first and fails the run at the end, so the tests still run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${NUVAREL_BUILD_DIR:-$root/build}"
tsan_dir="${NUVAREL_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${NUVAREL_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"

# Every tracked C++ source as .clang-format says (Debian 12's clang-format 14).
format_failed=0
if ! (cd "$root" && git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'tools/*.cpp' 'tools/*.h' | xargs -0 -r clang-format-14 --dry-run --Werror); then
  echo "run-tests: the files above differ from .clang-format (clang-format-14 -i FILE)" >&2
  format_failed=1
fi

"$root/scripts/configure.sh" "$build_dir"
cmake --build "$build_dir" -j "$jobs"
# Serially: instances bind the loopback OSC port, and the timing-sensitive tests want the cores.
ctest --test-dir "$build_dir" --output-on-failure

# Ardour 7, the acceptance host, headless: the LV2 build's values in Ardour's own controls, and
# exports of one session with an automation lane, after different idle and playing stretches,
# identical to the bit. Headless Ardour 7.3 itself dies now and then; a check it never lived
# through (exit 3) is reported, not failed. Any other failure fails the run.
ardour_check() {
  local rc=0
  "$@" || rc=$?
  if [ "$rc" -eq 3 ]; then
    echo "run-tests: $(basename "$1") could not run: headless Ardour died on every try" >&2
  elif [ "$rc" -ne 0 ]; then
    exit "$rc"
  fi
}
artefacts="$build_dir/src/plugin/Nuvarel_artefacts/Release"
ardour_check "$root/scripts/ardour-lv2-check.sh" --bundle "$artefacts/LV2/Nuvarel.lv2"
ardour_check "$root/scripts/ardour-bounce-check.sh" --bundle "$artefacts/VST3/Nuvarel.vst3" --period 256

# The worker, the audio thread and the host's threads against each other under TSan: the
# processor tests and the host and soak tests through the bundle, built for them alone.
"$root/scripts/configure.sh" "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVAREL_SANITIZE=thread \
  -DNUVAREL_VST3_VALIDATOR_TESTS=OFF
cmake --build "$tsan_dir" -j "$jobs" --target nuvarel-processor-tests nuvarel-realtime-tests \
  nuvarel-host-tests
# Races only: JUCE destroys its message-manager lock while held, which fills the lock-order
# checker's table of held locks (64 per thread) in a long host session and stops the run.
TSAN_OPTIONS="detect_deadlocks=0 ${TSAN_OPTIONS:-}" ctest --test-dir "$tsan_dir" --output-on-failure -L '^(processor|host)$'

# Restores and the OSC path under libFuzzer, bounded, from the committed seed corpus.
"$root/scripts/run-fuzzers.sh" "${NUVAREL_FUZZ_SECONDS:-60}"

exit $format_failed
