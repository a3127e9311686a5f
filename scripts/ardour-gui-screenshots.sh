#!/usr/bin/env bash
# Prepares Ardour 7's GUI for screenshots of Nuvarel (docs/ardour-*.png) and starts it on a
# virtual display: a private HOME with the VST3 and LV2 builds, a session built headlessly by
# ardour7-lua (tests/host/ardour/gui_session.lua: tracks "LV2", "VST3" and "VST3 Expert", the
# last with Expert Geometry on), the plug-in window's scale in its settings file, and an Ardour
# configuration that skips the first-run wizard and lists the "None (Dummy)" backend.
#
#   scripts/ardour-gui-screenshots.sh [--scale S] [--screen WxH] [--display :N]
#
#   --scale    the plug-in window's scale, 0.75 to 2 (default 1)
#   --screen   the virtual display's size (default 1920x1080; 200 % needs 1300 lines or more,
#              the window asks for no more than the display shows)
#   --display  the X display to start Xvfb on (default :99)
#
# The clicks stay manual (xdotool or a VNC viewer): double-click the recent session, OK the
# "Engine I/O device has changed" note, choose Audio System "None (Dummy)" and Start, press Mix;
# double-click a plug-in in a strip for its window, right-click it -> "Edit with generic
# controls" for Ardour's view. For typing into the LV2 window, switch on the keyboard button at
# the right of the window's toolbar first (Ardour keeps the keys otherwise); the VST3 window
# gets them without it. Capture a window with
#   DISPLAY=:99 import -window "$(xdotool search --onlyvisible --name 'LV2: Nuvarel')" out.png
# Prints the temporary HOME, Ardour's process id and Xvfb's; end them by those ids.
#
# Needs: ardour (Debian 12's 7.3), xvfb, xdotool, imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
artefacts="$here/build/src/plugin/Nuvarel_artefacts/Release"
scale=1
screen=1920x1080
display=:99
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) echo "usage: $0 [--scale S] [--screen WxH] [--display :N]" >&2; exit 2 ;;
  esac
done
for tool in ardour ardour7-lua Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 2; }
done
[ -d "$artefacts/VST3/Nuvarel.vst3" ] && [ -f "$artefacts/LV2/Nuvarel.lv2/manifest.ttl" ] \
  || { echo "no built plug-in under $artefacts" >&2; exit 2; }

tmp=$(mktemp -d /tmp/nuvarel-ardour-gui.XXXXXX)
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
export LV2_PATH="$HOME/.lv2"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$XDG_CONFIG_HOME/ardour7" "$XDG_CONFIG_HOME/Nuvarel"
cp -a "$artefacts/VST3/Nuvarel.vst3" "$HOME/.vst3/"
cp -a "$artefacts/LV2/Nuvarel.lv2" "$HOME/.lv2/"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Nuvarel.vst3" \
  > "$tmp/scan.log" 2>&1 || { cat "$tmp/scan.log" >&2; exit 2; }

# Headless Ardour 7.3 sometimes dies by a signal: try again.
rc=0
for try in 1 2 3 4 5 6 7 8; do
  rm -rf "$tmp/session"
  rc=0
  ardour7-lua "$here/tests/host/ardour/gui_session.lua" "$tmp/session" nuvarel > "$tmp/session.log" 2>&1 || rc=$?
  [ "$rc" -gt 128 ] || break
done
[ "$rc" -eq 0 ] || { grep -v -e call-slot -e 'dispatch of call' "$tmp/session.log" | tail -20 >&2; exit 2; }
grep '^PARAM' "$tmp/session.log" | grep -e Distance -e Dry/Wet -e 'Expert Geometry' | sed 's/^/  /'

# .a7 marks the first-run wizard as done; the Dummy backend is hidden in the GUI by default.
: > "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
cat > "$XDG_CONFIG_HOME/Nuvarel/window.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<NuvarelWindow windowScale="$scale"/>
XML

Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp > "$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 2
DISPLAY=$display setsid ardour "$tmp/session" > "$tmp/ardour.log" 2>&1 &
echo "HOME=$tmp/home DISPLAY=$display ardour pid $! Xvfb pid $xvfb_pid"
