#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on a bundle and judges its report strictly:
#   run-validator.sh VALIDATOR BUNDLE MIN_PASSED [validator options...]
# The validator's exit status alone is not enough: an option it does not know gives
# "0 tests passed, 0 tests failed" with status 0, and a test that cannot set itself up
# ("Failed to setup test!") counts as neither passed nor failed.
set -uo pipefail
validator=$1 bundle=$2 min_passed=$3
shift 3
label="validator${*:+ $*}"

[ -d "$bundle" ] || { echo "no bundle directory at $bundle" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$validator" "$@" "$bundle" > "$log" 2>&1
status=$?

result=$(grep -E '^\s*Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -n 1)
passed=$(sed -E 's/.*Result: ([0-9]+) tests passed.*/\1/' <<<"$result")
failed=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$result")

problems=()
[ "$status" -eq 0 ] || problems+=("exit status $status")
if [ -z "$result" ]; then
  problems+=("no result line")
else
  [ "$failed" -eq 0 ] || problems+=("$failed tests failed")
  [ "$passed" -ge "$min_passed" ] || problems+=("only $passed tests passed, expected at least $min_passed")
fi
grep -q "Failed to setup" "$log" && problems+=("a test failed to set up")

if [ ${#problems[@]} -gt 0 ]; then
  cat "$log"
  printf '%s: %s\n' "$label" "$(IFS=';'; echo "${problems[*]}")" >&2
  exit 1
fi
echo "$label: $result"
