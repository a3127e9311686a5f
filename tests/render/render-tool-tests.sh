#!/usr/bin/env bash
# Command-line checks of nuvarel-ir and nuvarel-render: error paths leave no files,
# renders are deterministic, mono and stereo work, and an all-wet impulse render
# equals the exported impulse response.
#   render-tool-tests.sh IR_TOOL RENDER_TOOL BUNDLE
set -u
ir_tool=$1 render_tool=$2 bundle=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_error() { # description, then the command; wants exit 2, one stderr line, no $work/out.wav
  local what=$1; shift
  rm -f "$work/out.wav"
  "$@" > "$work/stdout" 2> "$work/stderr"
  local status=$?
  [ $status -eq 2 ] || fail "$what: exit status $status, wanted 2"
  [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "$what: wanted one line on stderr, got: $(cat "$work/stderr")"
  [ ! -e "$work/out.wav" ] || fail "$what: left an output file"
}

# Both tools answer --help (and -h) with their usage on stdout and exit 0.
for tool in "$ir_tool" "$render_tool"; do
  for flag in --help -h; do
    "$tool" $flag > "$work/help" 2> "$work/help.err"
    status=$?
    name=$(basename "$tool")
    [ $status -eq 0 ] || fail "$name $flag: exit status $status, wanted 0"
    [ ! -s "$work/help.err" ] || fail "$name $flag wrote to stderr: $(cat "$work/help.err")"
    grep -q "^usage: $name" "$work/help" || fail "$name $flag: no usage line: $(head -3 "$work/help")"
    grep -q -- "--param ID=VALUE" "$work/help" || fail "$name $flag: the options are not listed"
    grep -q "^example" "$work/help" || fail "$name $flag: no example"
  done
done

# nuvarel-ir
expect_error "ir unknown id" "$ir_tool" --param nosuch=1 --out "$work/out.wav"
expect_error "ir malformed value" "$ir_tool" --param roomSize=big --out "$work/out.wav"
expect_error "ir nan value" "$ir_tool" --param roomSize=nan --out "$work/out.wav"
expect_error "ir zero rate" "$ir_tool" --sample-rate 0 --out "$work/out.wav"
expect_error "ir absurd rate" "$ir_tool" --sample-rate 1e9 --out "$work/out.wav"
expect_error "ir unwritable" "$ir_tool" --out "$work/no/such/folder/out.wav"
expect_error "ir missing out" "$ir_tool" --param roomSize=1

"$ir_tool" --param presetIndex=0 --param roomSize=1 --out "$work/studio.wav" > "$work/studio.json" || fail "ir studio_a"
grep -q '"samples": 48000, "channels": 1, "sample_rate": 48000' "$work/studio.json" || fail "ir studio_a json: $(cat "$work/studio.json")"
grep -q '"distance": 8,' "$work/studio.json" || grep -q '"distance": 7.99999' "$work/studio.json" || fail "ir params read back: $(cat "$work/studio.json")"
"$ir_tool" --param length=500 --param expertMode=1 --out "$work/clamped.wav" > "$work/clamped.json" || fail "ir clamp"
grep -q '"length": 60,' "$work/clamped.json" || fail "ir did not clamp length to 60: $(cat "$work/clamped.json")"
# The listeners: an AmbiX response of (N+1)^2 channels, a head's two ears measured as ISO 3382-1's
# dummy head, and a missing HRTF file playing the default set with one line saying so.
expect_error "ir ambisonic order 8" "$ir_tool" --ambisonics 8 --out "$work/out.wav"
expect_error "ir yaw beyond 180" "$ir_tool" --binaural --yaw 200 --out "$work/out.wav"
"$ir_tool" --ambisonics 3 --out "$work/ambi.wav" > "$work/ambi.json" || fail "ir ambisonics"
grep -q '"channels": 16, "listener": "ambisonic"' "$work/ambi.json" || fail "ir ambisonics json: $(cat "$work/ambi.json")"
"$ir_tool" --binaural --hrtf "$work/none.sofa" --out "$work/head.wav" > "$work/head.json" 2> "$work/head.err" || fail "ir binaural"
grep -q '"channels": 2, "listener": "binaural"' "$work/head.json" || fail "ir binaural json: $(cat "$work/head.json")"
grep -q '"iaccLate": \[' "$work/head.json" || fail "ir binaural without IACC: $(cat "$work/head.json")"
grep -q 'none.sofa: cannot be opened; playing the default set' "$work/head.err" || fail "ir binaural status: $(cat "$work/head.err")"

# nuvarel-render: make a short stereo and mono input with sox-free means (the demo's dry phrase)
"$render_tool" --plugin "$bundle" --demo "$work/demo" > /dev/null 2> "$work/demo.log" || fail "demo: $(tail -3 "$work/demo.log")"
for key in studio_a control_room concert_hall cathedral bathroom living_room parking_garage theater church warehouse; do
  for f in "$key.wav" "$key-ir.wav" "$key-tail.wav" "$key-tail-ir.wav" "$key-decay.png"; do
    [ -s "$work/demo/$f" ] || fail "demo missing $f"
  done
done
for f in dry.wav overview.png rooms.md; do [ -s "$work/demo/$f" ] || fail "demo missing $f"; done
python3 - "$work/demo" <<'PY' || fail "demo PNG sizes"
import struct, sys, os
d = sys.argv[1]
def size(p):
    with open(p, 'rb') as f:
        head = f.read(24)
    assert head[:8] == b'\x89PNG\r\n\x1a\n', p
    return struct.unpack('>II', head[16:24])
assert size(os.path.join(d, 'overview.png')) == (1000, 520)
assert size(os.path.join(d, 'cathedral-decay.png')) == (900, 420)
PY
# rooms.md: every preset with the tail off and on, its Eyring T60 and eight measured T30s;
# the tail changes neither the room nor its computed T60, and a tail render differs.
"$ir_tool" --param presetIndex=2 --param lateTail=1 --out "$work/hall.wav" > "$work/hall.json" || fail "ir concert hall"
python3 - "$work/demo" "$work/hall.json" <<'PY' || fail "demo rooms.md: $(cat "$work/demo/rooms.md")"
import json, os, sys
d = sys.argv[1]
eyring = json.load(open(sys.argv[2]))['rt60']
text = open(os.path.join(d, 'rooms.md')).read().split('## Room acoustics')[0]  # the T30 table
rows = [l.strip().strip('|').split('|') for l in text.splitlines() if l.startswith('| ')]
header, rows = [c.strip() for c in rows[0]], [[c.strip() for c in r] for r in rows[1:]]
assert header[:5] == ['Preset', 'Late tail', 'Room (m)', 'IR length (s)', 'T60 Eyring (s)'], header
assert header[5:] == ['T30 %s (s)' % b for b in ['63', '125', '250', '500', '1k', '2k', '4k', '8k']], header
assert len(rows) == 20, len(rows)
for off, on in zip(rows[0::2], rows[1::2]):
    assert off[0] == on[0] and off[1] == 'off' and on[1] == 'on', (off, on)
    assert off[2] == on[2] and off[4] == on[4], 'the tail changes neither room nor Eyring T60'
    # A dash: that band never fell 35 dB within the response.
    t30_off = [float(v) for v in off[5:] if v != '-']
    t30_on = [float(v) for v in on[5:] if v != '-']
    assert all(t > 0.05 for t in t30_off + t30_on), (off, on)
# In the Concert Hall the tail decays at the room's Eyring time in each band: the measured
# T30 from 250 Hz to 2 kHz agrees with it.
hall = [float(v) for v in rows[5][5:]]
assert rows[5][:2] == ['Concert Hall', 'on'], rows[5]
for b in range(2, 6):
    assert abs(hall[b] / eyring[b] - 1.0) < 0.15, (b, hall[b], eyring[b])
PY
cmp -s "$work/demo/cathedral.wav" "$work/demo/cathedral-tail.wav" && fail "the tail render equals the plain one"

dry="$work/demo/dry.wav"
expect_error "render missing input" "$render_tool" --plugin "$bundle" "$work/nothing.wav" "$work/out.wav"
printf 'not a wav file at all' > "$work/text.wav"
expect_error "render not a wav" "$render_tool" --plugin "$bundle" "$work/text.wav" "$work/out.wav"
expect_error "render unknown preset" "$render_tool" --plugin "$bundle" --preset Basement "$dry" "$work/out.wav"
expect_error "render unknown param" "$render_tool" --plugin "$bundle" --param nosuch=2 "$dry" "$work/out.wav"
expect_error "render bad value" "$render_tool" --plugin "$bundle" --param dryWet=half "$dry" "$work/out.wav"
expect_error "render missing bundle" "$render_tool" --plugin "$work/none.vst3" "$dry" "$work/out.wav"
cp "$dry" "$work/in-place.wav"
"$render_tool" --plugin "$bundle" "$work/in-place.wav" "$work/in-place.wav" 2> /dev/null
[ $? -eq 2 ] || fail "render allowed overwriting its input"
cmp -s "$dry" "$work/in-place.wav" || fail "render changed its input"

# Determinism: the same command twice gives identical files.
"$render_tool" --plugin "$bundle" --preset "Living Room" --tail 0.5 "$dry" "$work/a.wav" 2> /dev/null || fail "render a"
"$render_tool" --plugin "$bundle" --preset living_room --tail 0.5 "$dry" "$work/b.wav" 2> /dev/null || fail "render b"
cmp -s "$work/a.wav" "$work/b.wav" || fail "two identical renders differ"

# Mono in, mono out; and an all-wet unit impulse gives the exported response.
python3 - "$work/impulse.wav" <<'PY'
import struct, sys
n = 48000
data = struct.pack('<%df' % n, 1.0, *([0.0] * (n - 1)))
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 3, 1, 48000, 48000 * 4, 4, 32) + b'data' + struct.pack('<I', len(data)) + data)
PY
"$render_tool" --plugin "$bundle" --preset 1 --param dryWet=1 --tail 0 "$work/impulse.wav" "$work/impulse-out.wav" 2> /dev/null || fail "render impulse"
"$ir_tool" --param presetIndex=1 --param dryWet=1 --out "$work/impulse-ir.wav" > /dev/null || fail "ir for impulse"
python3 - "$work/impulse-out.wav" "$work/impulse-ir.wav" <<'PY' || fail "impulse render differs from the exported response"
import struct, sys
def read(p):
    b = open(p, 'rb').read()
    f = b.index(b'fmt ')
    channels = struct.unpack('<H', b[f + 10:f + 12])[0]
    i = b.index(b'data')
    n = struct.unpack('<I', b[i + 4:i + 8])[0] // 4
    return channels, struct.unpack('<%df' % n, b[i + 8:i + 8 + 4 * n])
ch, out = read(sys.argv[1])
_, ir = read(sys.argv[2])
assert ch == 1, 'mono input must give mono output'
# from the first sample: a fresh instance starts at its mix, with no fade-in
worst = max(abs(a - b) for a, b in zip(out[0:48000], ir[0:48000]))
assert worst < 1e-4, worst
PY

[ $failures -eq 0 ] && echo "all render tool checks passed"
exit $failures
