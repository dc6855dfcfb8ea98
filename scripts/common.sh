# Shared by the run and test scripts: build trees, Wine prefix and a private X display.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# configure_tree DIR [cmake options...]
configure_tree() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
}

windows_tree() {
  configure_tree build/windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
}

# Starts Xvfb on a free display and exports DISPLAY; stop_display ends it.
start_display() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
}

stop_display() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# Makes the Windows build tree's Wine prefix once.
make_prefix() {
  export WINEPREFIX="$root/build/windows/wineprefix"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    "$wineserver" -w
  fi
}

# Keeps a wineserver running for the prefix, so that each program starts fast.
start_wine() {
  make_prefix
  "$wineserver" -p </dev/null >/dev/null 2>&1
  # Start Wine's services now, so that the first test does not wait for them.
  "$wine" wineboot </dev/null >/dev/null 2>&1
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null
  true
}
