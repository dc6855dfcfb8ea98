#!/usr/bin/env bash
# Builds vistrel.exe, shows it in a Wine desktop on a private X server and saves a picture of
# its main window: by default docs/main-window.png, the README's picture.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"
out=${1:-$root/docs/main-window.png}

bash scripts/setup.sh
windows_tree
cmake --build build/windows --target vistrel
make_prefix
start_display
trap 'stop_wine; stop_display' EXIT

# A Wine desktop window stands in for the window manager that Xvfb lacks.
"$wine" explorer /desktop=vistrel,1024x640 "$root/build/windows/bin/vistrel.exe" </dev/null >/dev/null 2>&1 &
mkdir -p "$(dirname "$out")"
if ! capture_settled_screen "$out" 1024x640+0+0; then
  echo "screenshot: the window did not settle within a minute" >&2
  exit 1
fi
echo "screenshot saved to $out"
