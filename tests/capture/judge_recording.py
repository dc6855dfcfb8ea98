#!/usr/bin/env python3
"""Judges a recording of the test source with ffprobe and ffmpeg, from outside the program.

Usage: judge_recording.py AVI FACTS

FACTS holds key=value lines written by the recording test: width, height, rate (frames a
second), seconds (how long it recorded) and dropped (frames the source or capture reported
dropped). The AVI must hold one video stream of that size, a frame count within 10 % of
rate x seconds, and frames whose drawn counters increase with no gap larger than the dropped
count allows. A frame may be repeated in place of a dropped one (a multiplexer keeps the frame
rate so), as often as the dropped count allows. A recording whose length the test could not know (one made by another process)
has only width and height: it must hold frames of that size whose counters increase.
"""
import json
import subprocess
import sys

COUNTER_BITS = 32


def read_facts(path):
    facts = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key:
                facts[key] = float(value)
    return facts


def counter(frame, width, height):
    """The frame number in the pattern's top band: white cells are the set bits, first bit leftmost."""
    y = height // 16
    value = 0
    for bit in range(COUNTER_BITS):
        x = (2 * bit + 1) * width // (2 * COUNTER_BITS)
        r, g, b = frame[(y * width + x) * 3:(y * width + x) * 3 + 3]
        value = value << 1 | (1 if r > 128 and g > 128 and b > 128 else 0)
    return value


def main(avi, facts_path):
    facts = read_facts(facts_path)
    width, height = int(facts["width"]), int(facts["height"])
    probe = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", avi],
        check=True, capture_output=True, text=True).stdout)
    streams = probe["streams"]
    problems = []
    if len(streams) != 1 or streams[0]["codec_type"] != "video":
        problems.append(f"expected one video stream, found {[s['codec_type'] for s in streams]}")
    stream = streams[0]
    if (stream["width"], stream["height"]) != (width, height):
        problems.append(f"size {stream['width']}x{stream['height']}, expected {width}x{height}")
    frames = int(stream["nb_read_frames"])
    timed = "seconds" in facts
    expected = facts["rate"] * facts["seconds"] if timed else 1
    if timed and abs(frames - expected) > 0.1 * expected:
        problems.append(f"{frames} frames, expected {expected:.1f} within 10 %")
    if frames < 1:
        problems.append("no frames")

    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", avi, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    size = width * height * 3
    counters = [counter(raw[i:i + size], width, height) for i in range(0, len(raw) - size + 1, size)]
    dropped = int(facts.get("dropped", -1))
    gaps = [b - a for a, b in zip(counters, counters[1:])]
    repeats = sum(1 for gap in gaps if gap == 0)
    if any(gap < 0 for gap in gaps) or (repeats and (not timed or repeats > dropped)):
        problems.append(f"counters not increasing: {counters}")
    if timed and any(gap - 1 > dropped for gap in gaps):
        problems.append(f"a gap of {max(gaps) - 1} frames, but {dropped} reported dropped: {counters}")

    length = f"in {facts['seconds']:.2f} s (expected {expected:.1f})" if timed else "of unknown length"
    print(f"{avi}: {frames} frames of {width}x{height} {length}, counters {counters[:1]}..{counters[-1:]}, "
          f"{dropped} dropped")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
