#!/usr/bin/env bash
# Builds and runs every benchmark: natively with Google Benchmark, and the Windows ones under Wine.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

bash scripts/setup.sh
configure_tree build/native
windows_tree
cmake --build build/native --target benchmarks
# The recording with sound is the capture window tests' own, run longer.
cmake --build build/windows --target benchmarks capture_window_tests

for exe in build/native/bin/*_bench; do
  echo "== $exe (native)"
  "$exe" 2>/dev/null
done

start_display
start_wine
trap 'stop_wine; stop_display' EXIT
for exe in build/windows/bin/*_bench.exe; do
  [[ $exe == *recovery_bench.exe ]] && continue
  echo "== $exe (Wine)"
  "$wine" "$exe" 2>/dev/null
done
# A minute's recording with sound at each master stream, judged for drift from the file.
echo "== 60 s recordings with sound (Wine), judged by ffprobe and ffmpeg"
VISTREL_SOUND_SECONDS=60 "$wine" build/windows/bin/capture_window_tests.exe \
  --gtest_filter='MasterStream/SoundRecordingTest.*' 2>/dev/null | grep -E '^\[ *(OK|FAILED) ' || true
for master in 0 1; do
  python3 tests/capture/judge_sound.py build/windows/artifacts/sound_recording_master$master.avi \
    build/windows/artifacts/sound_recording_master$master.txt || true
done
# Without a window manager each window that goes waits seconds; a virtual desktop has none. Last,
# as the desktop's size stays the screen's for the Wine session.
echo "== build/windows/bin/recovery_bench.exe (Wine, virtual desktop)"
"$wine" explorer /desktop=bench,1280x800 build/windows/bin/recovery_bench.exe 2>/dev/null
