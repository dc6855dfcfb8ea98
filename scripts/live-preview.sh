#!/usr/bin/env bash
# Runs the capture window tests' preview test in a Wine desktop on a private X server, where Wine
# draws the window frame itself, and keeps the picture the test takes of the main window with
# the test source's live preview: by default docs/live-preview.png, the README's picture.
# Another test's picture: scripts/live-preview.sh OUT TEST-FILTER PICTURE-NAME, such as
# docs/letterboxed-preview.png 'AspectTest.BlackBars*' letterboxed_preview.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"
out=${1:-$root/docs/live-preview.png}
filter=${2:-CaptureWindowTest.PickingTheSource*}
name=${3:-live_preview}

bash scripts/setup.sh
windows_tree
cmake --build build/windows --target capture_window_tests
start_display
start_wine
trap 'stop_wine; stop_display' EXIT

picture=$root/build/windows/artifacts/$name.bmp
rm -f "$picture"
timeout 300 "$wine" explorer /desktop=vistrel,800x600 "$root/build/windows/bin/capture_window_tests.exe" \
  --gtest_filter="$filter" </dev/null >/dev/null 2>&1 || true
if [ ! -f "$picture" ]; then
  echo "live-preview: the test took no picture" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
convert "$picture" "$out"
echo "picture saved to $out"
