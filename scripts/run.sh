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
sleep 8
shot=$root/build/vistrel-screenshot.png
import -display "$DISPLAY" -window root "$shot"
echo "No display: vistrel.exe ran on a private X server ($DISPLAY); screenshot saved to $shot"
