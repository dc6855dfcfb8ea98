#!/usr/bin/env bash
# Sets up, builds vistrel.exe and starts it under Wine on $DISPLAY. Without a display it
# runs the program on a private X server, saves a screenshot and says where.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

bash scripts/setup.sh
windows_tree
cmake --build build/windows --target vistrel
exe=$root/build/windows/bin/vistrel.exe
make_prefix

if [ -n "${DISPLAY:-}" ]; then
  exec "$wine" "$exe"
fi

start_display
trap 'stop_wine; stop_display' EXIT
# A Wine desktop window stands in for the window manager that Xvfb lacks.
"$wine" explorer /desktop=vistrel,1280x800 "$exe" </dev/null >/dev/null 2>&1 &
shot=$root/build/vistrel-screenshot.png
if ! capture_settled_screen "$shot" 1280x800+0+0; then
  echo "No display: vistrel.exe ran on a private X server ($DISPLAY), but its window did not settle within a minute" >&2
  exit 1
fi
echo "No display: vistrel.exe ran on a private X server ($DISPLAY); screenshot saved to $shot"
