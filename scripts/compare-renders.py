#!/usr/bin/env python3
"""Compares the renders of two builds of dede-render, case by case, against the engine's promise of the
same output everywhere to within 1e-5:
    compare-renders.py FOLDER LABEL_A LABEL_B CASE...
reads FOLDER/<case>.<label>.wav (spaces in a case's name as dashes) and prints the largest difference per
case; exits 1 if any case differs in format or beyond the bound.
dede-render writes 32-bit float WAV, which Python's wave module does not read: the chunks are parsed here."""
import struct
import sys
from array import array

BOUND = 1e-5


def read_float_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # extensible: the format is the sub-format GUID's first two bytes
                tag = struct.unpack_from("<H", body, 24)[0]
            if tag != 3 or bits != 32:
                sys.exit(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
            fmt = (channels, rate)
        elif chunk == b"data":
            samples = array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no fmt or data chunk")
    if sys.byteorder != "little":
        samples.byteswap()
    return fmt, samples


def main(folder, label_a, label_b, cases):
    ok = True
    for case in cases:
        name = case.replace(" ", "-")
        (fa, a), (fb, b) = (read_float_wav(f"{folder}/{name}.{label}.wav") for label in (label_a, label_b))
        if fa != fb or len(a) != len(b):
            print(f"{case}: formats differ: {label_a} {fa} {len(a)} samples, {label_b} {fb} {len(b)} samples")
            ok = False
            continue
        largest = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
        differing = sum(1 for x, y in zip(a, b) if x != y)
        verdict = "ok" if largest <= BOUND else f"ABOVE {BOUND:g}"
        print(f"{case}: largest difference {largest:.3g} ({differing} of {len(a)} samples differ, "
              f"{len(a) // fa[0] / fa[1]:.2f} s) {verdict}")
        ok = ok and largest <= BOUND
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
