#!/usr/bin/env python3
"""Judges a recording with sound of the test sources with ffprobe and ffmpeg, from outside the program.

Usage: judge_sound.py AVI FACTS

FACTS holds key=value lines written by the recording test: width, height and rate (frames a
second). The AVI must hold one video stream of that size and one audio stream, both decoding
without an error, the audio lasting within 2 % of the video. The video source draws each frame's
number; the tone source starts a burst at each whole second of the same clock, where the frames
whose number is a multiple of the rate begin. Each such frame must meet a burst's onset within one
frame interval, at the start of the recording and at its end alike.
"""
import json
import subprocess
import sys
from array import array

from judge_recording import counter, read_facts

# The tone's bursts rise to about half of full scale; between them is silence.
ONSET_LEVEL = 4000
QUIET_BEFORE_ONSET = 0.5  # seconds


def decode(avi, stream, output_format):
    """The stream's decoded bytes; any message of the decoder is an error."""
    run = subprocess.run(["ffmpeg", "-v", "error", "-i", avi, "-map", stream] + output_format + ["-"],
                         capture_output=True)
    errors = run.stderr.decode(errors="replace").strip()
    return run.stdout, (f"ffmpeg decoding {stream}: {errors or f'exit status {run.returncode}'}"
                        if errors or run.returncode else None)


def onsets(samples, rate):
    """Times (s) at which the signal rises above the onset level after a quiet while."""
    found, last_loud = [], None
    quiet = int(QUIET_BEFORE_ONSET * rate)
    for i, value in enumerate(samples):
        if abs(value) >= ONSET_LEVEL:
            if last_loud is None or i - last_loud > quiet:
                found.append(i / rate)
            last_loud = i
    return found


def main(avi, facts_path):
    facts = read_facts(facts_path)
    width, height, rate = int(facts["width"]), int(facts["height"]), int(facts["rate"])
    probe = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-show_streams", "-of", "json", avi],
        check=True, capture_output=True, text=True).stdout)
    streams = probe["streams"]
    kinds = sorted(s["codec_type"] for s in streams)
    if kinds != ["audio", "video"]:
        print(f"FAIL: expected one video and one audio stream, found {kinds}")
        return 1
    video = next(s for s in streams if s["codec_type"] == "video")
    audio = next(s for s in streams if s["codec_type"] == "audio")
    problems = []
    if (video["width"], video["height"]) != (width, height):
        problems.append(f"size {video['width']}x{video['height']}, expected {width}x{height}")

    pictures, error = decode(avi, "0:v", ["-f", "rawvideo", "-pix_fmt", "rgb24"])
    if error:
        problems.append(error)
    sound, error = decode(avi, "0:a", ["-f", "s16le", "-acodec", "pcm_s16le", "-ac", "1"])
    if error:
        problems.append(error)

    numerator, denominator = (int(x) for x in video["r_frame_rate"].split("/"))
    frame_interval = denominator / numerator
    size = width * height * 3
    counters = [counter(pictures[i:i + size], width, height) for i in range(0, len(pictures) - size + 1, size)]
    sample_rate = int(audio["sample_rate"])
    samples = array("h", sound[:len(sound) // 2 * 2])
    video_start, audio_start = float(video.get("start_time", 0)), float(audio.get("start_time", 0))
    video_length, audio_length = len(counters) * frame_interval, len(samples) / sample_rate
    if not counters or abs(audio_length - video_length) > 0.02 * video_length:
        problems.append(f"audio lasts {audio_length:.3f} s, video {video_length:.3f} s: not within 2 %")

    # The first frame showing each multiple of the rate, and the bursts' onsets, in file time.
    marked = [video_start + i * frame_interval for i, c in enumerate(counters)
              if c % rate == 0 and (i == 0 or counters[i - 1] != c)]
    heard = [audio_start + t for t in onsets(samples, sample_rate)]
    audio_end = audio_start + audio_length
    # A marked frame too close to the audio's end may have lost its burst to the stop.
    judged = [t for t in marked if t + frame_interval < audio_end]
    offsets = [min((h - t for h in heard), key=abs, default=float("inf")) for t in judged]
    if len(judged) < 2:
        problems.append(f"{len(judged)} marked frames within the audio, expected one at the start and one at the end")
    for t, offset in zip(judged, offsets):
        if abs(offset) > frame_interval:
            problems.append(f"marked frame at {t:.3f} s: nearest burst {offset * 1000:+.1f} ms away")
    unmarked = [round(h, 3) for h in heard if not any(abs(h - t) <= frame_interval for t in marked)]
    if unmarked:
        problems.append(f"bursts at {unmarked} s with no marked frame near, marked at {[round(t, 3) for t in marked]}")

    shown = ", ".join(f"{o * 1000:+.1f} ms" for o in offsets[:1] + offsets[-1:]) or "none"
    print(f"{avi}: {len(counters)} frames ({video_length:.3f} s), {len(samples)} samples at {sample_rate} Hz "
          f"({audio_length:.3f} s); {len(judged)} marked frames judged, burst offsets first and last: {shown}")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
