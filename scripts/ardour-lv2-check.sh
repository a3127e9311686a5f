#!/usr/bin/env bash
# Adds the LV2 build of Nuvarel to a track in headless Ardour 7 (ardour7-lua, Dummy backend)
# and checks that Ardour's own controls of its parameters hold the plug-in's values, are lists,
# toggles and whole numbers with units where the parameter is, keep a value set in Ardour, and
# follow a mix changed from outside the host (OSC) within a second
# (tests/host/ardour/lv2_values.lua).
#
#   scripts/ardour-lv2-check.sh [--bundle PATH] [--keep]
#
#   --bundle   the Nuvarel.lv2 to test (default ~/.lv2/Nuvarel.lv2); it is copied into a
#              private HOME, so nothing of the user's Ardour configuration is read or changed
#   --keep     keep the temporary folder (session, log) and print its path
#
# Needs: ardour (Debian 12's 7.3, which has ardour7-lua), python3. Exit status 0 when every
# check holds, 1 when one fails, 2 when the check could not run. When another program holds
# the plug-in's OSC port (UDP 127.0.0.1:9001) the OSC part is skipped and said so.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lua_dir="$here/tests/host/ardour"
bundle="$HOME/.lv2/Nuvarel.lv2"
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bundle) bundle=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--bundle PATH] [--keep]" >&2; exit 2 ;;
  esac
done
source "$here/scripts/ardour-common.sh"
[ -f "$bundle/manifest.ttl" ] || { echo "no LV2 bundle at $bundle" >&2; exit 2; }
bundle=$(cd "$bundle" && pwd)

ardour_private_home nuvarel-ardour-lv2 "$keep"
# ardour7-lua finds LV2 plug-ins on LV2_PATH (it reads no plug-in cache for them).
mkdir -p "$HOME/.lv2"
cp -a "$bundle" "$HOME/.lv2/Nuvarel.lv2"
export LV2_PATH="$HOME/.lv2"

# The plug-in listens for OSC on 127.0.0.1:9001 if nobody else holds it.
osc_free=$(python3 - <<'EOF'
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    s.bind(("127.0.0.1", 9001)); print(1)
except OSError:
    print(0)
EOF
)
osc_command=""
if [ "$osc_free" = 1 ]; then
  # /brevalo/vemtar/mix ,f 0.25, as `oscsend 127.0.0.1 9001 /brevalo/vemtar/mix f 0.25` sends it.
  osc_command="python3 -c 'import socket,struct; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b\"/brevalo/vemtar/mix\\0,f\\0\\0\" + struct.pack(\">f\", 0.25), (\"127.0.0.1\", 9001))'"
else
  echo "another program holds UDP 127.0.0.1:9001: the OSC part is skipped"
fi

# Each try starts from no session: a try that died may have left half of one.
fresh_session_lua() {
  rm -rf "$tmp/session"
  ardour7-lua "$@"
}
run_ardour_lua "$tmp/run.log" fresh_session_lua "$lua_dir/lv2_values.lua" "$tmp/session" lv2check "$osc_command"
grep -e '^CHECK' -e '^VALUE' -e '^SKIP' "$tmp/run.log" | sed 's/^/  /' || true
if ! grep -q '^RESULT' "$tmp/run.log"; then
  tail -20 "$tmp/run.log" >&2
  echo "ardour7-lua gave no result: $tmp/run.log" >&2
  exit 2
fi
if grep -q '^RESULT pass' "$tmp/run.log"; then
  echo "ardour-lv2-check: PASS"
  exit 0
fi
echo "ardour-lv2-check: FAIL"
exit 1
