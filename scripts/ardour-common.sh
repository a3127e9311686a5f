# Sourced by the Ardour checks: what every headless Ardour 7 run needs.
#   ardour_private_home PREFIX KEEP   a temporary folder ($tmp) holding a private HOME, so
#                                     nothing of the user's Ardour configuration is read or
#                                     changed; removed on exit unless KEEP is 1
#   run_ardour_lua LOG COMMAND ARGS...  COMMAND (ardour7-lua, or a function that calls it) into
#                                     LOG, tried again when Ardour dies
#
# Headless Ardour 7.3 sometimes dies by a signal (also in sessions that never held a plug-in,
# more often the more it does in one process): such a run is tried again, up to eight times,
# and if it never lives through one the check exits 3 (not run). Any other failure exits 2.

command -v ardour7-lua >/dev/null || { echo "ardour7-lua not found: apt-get install ardour" >&2; exit 2; }

ardour_private_home() {
  tmp=$(mktemp -d "/tmp/$1.XXXXXX")
  if [ "$2" = 1 ]; then echo "keeping $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
  mkdir -p "$HOME"
}

run_ardour_lua() {
  local log=$1; shift
  local try rc
  for try in 1 2 3 4 5 6 7 8; do
    rc=0
    "$@" > "$log" 2>&1 || rc=$?
    [ "$rc" -gt 128 ] || break
    echo "  (ardour7-lua died by signal $((rc - 128)), try $try)" >&2
  done
  if [ "$rc" -ne 0 ]; then
    grep -v -e 'call-slot' -e 'dispatch of call' "$log" | tail -20 >&2
    echo "ardour7-lua failed ($rc): $log" >&2
    [ "$rc" -gt 128 ] && exit 3
    exit 2
  fi
}
