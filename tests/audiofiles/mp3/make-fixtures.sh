#!/usr/bin/env bash
# Writes the MP3 fixtures with lame (a development tool, not needed by the tests) from a
# generated tone: mono and stereo, constant and variable bit rate (with a Xing header),
# MPEG-1 at 44.1, 48 and 32 kHz and MPEG-2 at 22.05 kHz.
# Usage: tests/audiofiles/mp3/make-fixtures.sh  (from anywhere; writes beside itself)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A decaying two-tone burst with a sweep, so that every frame has sound in both channels.
tone() {
    python3 - "$1" "$2" "$3" "$4" <<'PY'
import math, struct, sys, wave
path, rate, channels, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
frames = bytearray()
for n in range(int(rate * seconds)):
    t = n / rate
    envelope = math.exp(-3.0 * t)
    left = envelope * (0.5 * math.sin(2 * math.pi * 110 * t) + 0.2 * math.sin(2 * math.pi * (300 + 2000 * t) * t))
    right = envelope * (0.4 * math.sin(2 * math.pi * 165 * t) + 0.2 * math.sin(2 * math.pi * 1250 * t))
    for value in ([left] if channels == 1 else [left, right]):
        frames += struct.pack("<h", int(round(value * 32767)))
with wave.open(path, "wb") as out:
    out.setnchannels(channels)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(bytes(frames))
PY
}

tone "$work/mono-44100.wav" 44100 1 0.3
tone "$work/stereo-44100.wav" 44100 2 0.3
tone "$work/stereo-48000.wav" 48000 2 0.25
tone "$work/mono-32000.wav" 32000 1 0.4
tone "$work/mono-22050.wav" 22050 1 0.5

lame --quiet -b 64 "$work/mono-44100.wav" "$here/cbr-mono-44100.mp3"
lame --quiet -V 5 "$work/stereo-44100.wav" "$here/vbr-stereo-44100.mp3"
lame --quiet -b 128 --resample 48 -t "$work/stereo-48000.wav" "$here/cbr-stereo-48000-no-header.mp3"
lame --quiet -V 7 --add-id3v2 --tt "tone" "$work/mono-32000.wav" "$here/vbr-mono-32000-id3.mp3"
lame --quiet -b 32 "$work/mono-22050.wav" "$here/cbr-mono-22050.mp3"
