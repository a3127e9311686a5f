#!/usr/bin/env bash
# Bounces one Ardour 7 session (headless ardour7-lua, Dummy backend) several times and
# compares the exports to the bit: Concert Hall, fully wet, an impulse at sample 0, and a
# Damping automation lane with a tiny step at 0.3 s.
#
#   scripts/ardour-bounce-check.sh [--bundle PATH] [--period N] [--seconds S] [--keep]
#
#   --bundle   the Nuvarel.vst3 to test (default ~/.vst3/Nuvarel.vst3); it is copied into a
#              private HOME, so nothing of the user's Ardour configuration is read or changed
#   --period   the Dummy backend's buffer size (default 1024)
#   --seconds  length of the exported range (default 3)
#   --keep     keep the temporary folder (sessions, exports, logs) and print its path
#
# Needs: ardour (Debian 12's 7.3, which has ardour7-lua), python3. Exit status 0 when every
# pair that must be identical is, and the plain export meets the automated one no earlier
# than the Damping step; 1 otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lua_dir="$here/tests/host/ardour"
bundle="$HOME/.vst3/Nuvarel.vst3"
period=1024
seconds=3
keep=0
rate=48000
while [ $# -gt 0 ]; do
  case "$1" in
    --bundle) bundle=$2; shift 2 ;;
    --period) period=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--bundle PATH] [--period N] [--seconds S] [--keep]" >&2; exit 2 ;;
  esac
done
source "$here/scripts/ardour-common.sh"
[ -d "$bundle" ] || { echo "no VST3 bundle at $bundle" >&2; exit 2; }

# Ardour scans ~/.vst3 and keeps its configuration and plug-in cache in the private HOME.
ardour_private_home nuvarel-ardour "$keep"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/export" "$tmp/out"
cp -a "$bundle" "$HOME/.vst3/Nuvarel.vst3"

# ardour7-lua only reads the VST3 cache at start: index the bundle first.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Nuvarel.vst3" \
  > "$tmp/scan.log" 2>&1 || { cat "$tmp/scan.log" >&2; exit 2; }

# Export as 32-bit float WAV at the session rate (Ardour's "BWAV 32float Export" format).
cat > "$XDG_CONFIG_HOME/ardour7/export/nuvarel-float.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6f3c1e52-0b7a-4d8e-9a55-4e7675766172" name="nuvarel-float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

run_lua() { # log lua-arguments...
  run_ardour_lua "$1" ardour7-lua "${@:2}"
  grep -e '^PARAM' -e '^AUTOMATION' -e '^SESSION' "$1" | sed 's/^/  /' || true
}

build() { # name auto|plain
  echo "build $1 ($2)"
  run_lua "$tmp/build-$1.log" "$lua_dir/bounce_build.lua" "$tmp/$1" "$1" "$rate" "$2" "$period"
  python3 "$lua_dir/bounce_session.py" inject "$tmp/$1" "$1" "$rate" "$((seconds + 1))"
}

export_plan() { # session plan (each a fresh ardour7-lua process, i.e. a fresh plug-in)
  echo "run $1: $2"
  run_lua "$tmp/run-$1-${2//[:,]/_}.log" "$lua_dir/bounce_export.lua" "$tmp/$1" "$1" "$tmp/out" "$seconds" "$2" "$period"
}

build auto auto
build plain plain > /dev/null

# Exports: the label says session, process and what ran before the export.
export_plan auto "idle:0.5,export:A1,idle:2,export:A2"
export_plan auto "idle:0.5,export:B1"
export_plan auto "idle:2,export:C1"
export_plan auto "roll:1.3,export:R1"
export_plan plain "idle:0.5,export:P1,idle:2,export:P2"

failed=0
compare() { # a b what [min-first-ms]
  local line rc=0
  line=$(python3 "$lua_dir/bounce_session.py" compare "$tmp/out/$1.wav" "$tmp/out/$2.wav" "$rate") || rc=$?
  printf '%-58s %s\n' "$3 ($1 vs $2):" "$line"
  if [ -z "${4:-}" ]; then
    [ "$rc" -eq 0 ] || failed=1
  else
    local first
    first=$(sed -n 's/.*first differing sample \([0-9]*\).*/\1/p' <<< "$line")
    if [ -n "$first" ] && [ "$first" -lt "$4" ]; then failed=1; fi
  fi
}
echo
echo "period $period, rate $rate, ${seconds} s exported; 0.3 s = sample $((rate * 3 / 10))"
compare A1 A2 "same process, 2nd export after 2 s idle"
compare A1 B1 "two processes, each 0.5 s idle before"
compare A1 C1 "two processes, 0.5 s vs 2 s idle before"
compare A1 R1 "two processes, idle vs 1.3 s rolled before"
compare P1 P2 "plain session, same process, 2 exports"
# The lane only differs from the plain session from its step on: before it, same output.
compare P1 A1 "plain vs automated (may differ from 300 ms on only)" "$((rate * 3 / 10))"
if [ "$failed" = 0 ]; then echo "ardour-bounce-check: PASS"; else echo "ardour-bounce-check: FAIL"; fi
exit "$failed"
