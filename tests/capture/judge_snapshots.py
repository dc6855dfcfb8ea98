#!/usr/bin/env python3
"""Judges the snapshots from outside: ImageMagick decodes each PNG, which must have the size the
source sent and the test pattern's colours: the frame number read from the top band, the colour
bars below it where that frame puts them. Usage: judge_snapshots.py FOLDER LIST (lines of
"name width height tolerance")."""
import subprocess
import sys

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]
COUNTER_BITS = 32
SHIFT_PER_FRAME = 4


def bar_index(x, width, frame):
    shifted = (x + width - (frame * SHIFT_PER_FRAME) % width) % width
    return shifted * 8 // width


def judge(path, width, height, tolerance):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
    if size.stdout.split() != [str(width), str(height)]:
        return f"{path}: {size.stdout} is not {width} x {height}"
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    if len(raw) != width * height * 3:
        return f"{path}: {len(raw)} bytes of pixels"

    def pixel(x, y):
        at = (y * width + x) * 3
        return raw[at], raw[at + 1], raw[at + 2]

    frame = 0
    for cell in range(COUNTER_BITS):
        x = (2 * cell + 1) * width // (2 * COUNTER_BITS)
        frame = frame << 1 | (1 if pixel(x, height // 16)[1] > 128 else 0)
    band = height // 8
    checked = 0
    for row in range(4):
        y = band + (height - band) * (2 * row + 1) // 8
        for column in range(32):
            x = width * (2 * column + 1) // 64
            want = BARS[bar_index(x, width, frame)]
            got = pixel(x, y)
            if any(abs(a - b) > tolerance for a, b in zip(got, want)):
                return f"{path}: frame {frame}, pixel ({x}, {y}) is {got}, the pattern has {want}"
            checked += 1
    print(f"{path}: {width} x {height}, frame {frame}, {checked} points match")
    return None


def main():
    folder, listing = sys.argv[1], sys.argv[2]
    failures = []
    seen = 0
    with open(listing) as lines:
        for line in lines:
            name, width, height, tolerance = line.split()
            failure = judge(f"{folder}/{name}", int(width), int(height), int(tolerance))
            seen += 1
            if failure:
                failures.append(failure)
    if seen == 0:
        failures.append("no snapshots listed")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
