#!/usr/bin/env python3
"""Helpers for scripts/ardour-bounce-check.sh (stdlib only).

  bounce_session.py inject SESSION_DIR NAME RATE SECONDS
      Writes a mono 32-bit float impulse (1.0 at sample 0) into the session's
      interchange folder and puts a stereo region of it (both channels) at sample 0 on
      the "Impulse" track's playlist; rewrites the Damping lane (if any) in audio time
      so that its step is exactly at the sample the build script chose.
  bounce_session.py compare A.wav B.wav RATE
      Prints the largest absolute difference and the first differing sample (and ms).
      Exit status 0 when the two are identical to the bit, 1 otherwise.
"""
import array
import os
import re
import struct
import sys

SUPERCLOCK = 282240000  # Ardour 7's superclock ticks per second (the session file says so)


def write_float_wav(path, samples, rate):
    data = array.array('f', samples).tobytes()
    fmt = struct.pack('<HHIIHH', 3, 1, rate, rate * 4, 4, 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
        f.write(b'data' + struct.pack('<I', len(data)) + data)


def read_wav(path):
    """Returns (channels, rate, bits, format tag, list of per-channel float arrays)."""
    raw = open(path, 'rb').read()
    assert raw[:4] == b'RIFF' and raw[8:12] == b'WAVE', path + ': not a RIFF/WAVE file'
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack('<I', raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
            if fmt[0] == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                fmt = (struct.unpack('<H', body[24:26])[0],) + fmt[1:]
        elif cid == b'data':
            data = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    assert tag == 3 and bits == 32, path + ': expected 32-bit float samples (tag %d, %d bits)' % (tag, bits)
    a = array.array('f')
    a.frombytes(data[:len(data) // 4 * 4])
    return channels, rate, [a[c::channels] for c in range(channels)]


def inject(session_dir, name, rate, seconds):
    rate, length = int(rate), int(float(seconds) * int(rate))
    # Ardour names the interchange folder after the session folder and refuses a second one.
    (sub,) = os.listdir(os.path.join(session_dir, 'interchange'))
    audio = os.path.join(session_dir, 'interchange', sub, 'audiofiles')
    write_float_wav(os.path.join(audio, 'impulse.wav'), [1.0] + [0.0] * (length - 1), rate)

    path = os.path.join(session_dir, name + '.ardour')
    xml = open(path).read()
    ids = [int(x) for x in re.findall(r'\bid="(\d+)"', xml)]
    src_id, reg_id = max(ids) + 1000, max(ids) + 1001
    sc = SUPERCLOCK // rate  # exact for 44.1/48/88.2/96/192 kHz
    source = ('<Sources>\n    <Source name="impulse.wav" type="audio" flags="" id="%d" '
              'captured-for="" channel="0" origin="" gain="1"/>\n  </Sources>' % src_id)
    region = ('<Region name="impulse" start="a0" length="a%d@a0" position="a0" muted="0" opaque="1" '
              'locked="0" video-locked="0" automatic="0" whole-file="0" import="0" external="0" '
              'sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" '
              'valid-transients="0" sync-position="a0" layering-index="0" envelope-active="0" '
              'default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" '
              'scale-amplitude="1" type="audio" id="%d" source-0="%d" source-1="%d" '
              'master-source-0="%d" master-source-1="%d" channels="2"/>'
              % (length * sc, reg_id, src_id, src_id, src_id, src_id))
    assert '<Sources/>' in xml, 'session already has sources'
    xml = xml.replace('<Sources/>', source, 1)
    xml, n = re.subn(r'(<Playlist [^>]*name="Impulse"[^>]*)/>',
                     lambda m: m.group(1) + '>\n      ' + region + '\n    </Playlist>', xml, count=1)
    assert n == 1, 'no empty playlist "Impulse"'

    # The build script's Damping lane was stored in beat time (0.3 s minus one sample and
    # 0.3 s fall on the same tick): write it again in audio time, step on the exact sample.
    def audio_time(m):
        head = m.group(1).replace('time-domain="BeatTime"', 'time-domain="AudioTime"')
        values = [line.split()[1] for line in m.group(2).strip().splitlines()]
        step = int(0.3 * rate)
        v0, v1 = values[0], values[-1]
        events = ['a0 ' + v0, 'a%d %s' % ((step - 1) * sc, v0), 'a%d %s' % (step * sc, v1),
                  'a%d %s' % (10 * rate * sc, v1)]
        return head + '<events>' + '\n'.join(events) + '\n</events>'
    xml = re.sub(r'(<AutomationList automation-id="parameter-(?:\d+)"[^>]*state="Play"[^>]*>\s*)'
                 r'<events>(.*?)</events>', audio_time, xml, flags=re.S)
    open(path, 'w').write(xml)


def compare(a_path, b_path, rate):
    rate = float(rate)
    ca, ra, a = read_wav(a_path)
    cb, rb, b = read_wav(b_path)
    assert (ca, ra) == (cb, rb), 'formats differ'
    n = min(len(a[0]), len(b[0]))
    worst, first = 0.0, None
    for c in range(ca):
        x, y = a[c], b[c]
        for i in range(n):
            d = abs(x[i] - y[i])
            if d:
                if first is None or i < first:
                    first = i
                if d > worst:
                    worst = d
    peak = max(max(abs(v) for v in ch[:n]) for ch in a)
    if first is None and len(a[0]) == len(b[0]):
        print('IDENTICAL  %d samples x %d ch (peak %.3g)' % (n, ca, peak))
        return 0
    if first is None:
        print('LENGTHS DIFFER  %d vs %d samples' % (len(a[0]), len(b[0])))
        return 1
    print('DIFFER  max |diff| %.3g  first differing sample %d (%.2f ms)  (peak %.3g, %d samples)'
          % (worst, first, 1000.0 * first / rate, peak, n))
    return 1


if __name__ == '__main__':
    if sys.argv[1] == 'inject':
        inject(*sys.argv[2:6])
    elif sys.argv[1] == 'compare':
        sys.exit(compare(*sys.argv[2:5]))
    else:
        sys.exit(__doc__)
