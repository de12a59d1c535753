#!/usr/bin/env python3
"""Writes a short stereo test signal (a swept sine over noise, 16-bit, 44.1 kHz) to the given path."""
import math
import random
import struct
import sys
import wave

def main(path, seconds=3.0, rate=44100):
    rng = random.Random(1)
    frames = bytearray()
    phase = 0.0
    for n in range(int(seconds * rate)):
        t = n / rate
        freq = 110.0 * (2.0 ** (4.0 * t / seconds))
        phase += 2.0 * math.pi * freq / rate
        tone = 0.4 * math.sin(phase)
        left = tone + 0.05 * (rng.random() * 2.0 - 1.0)
        right = 0.8 * tone + 0.05 * (rng.random() * 2.0 - 1.0)
        frames += struct.pack("<hh", int(left * 32767), int(right * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "test-signal.wav")
