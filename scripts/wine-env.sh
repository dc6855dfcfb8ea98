# The Wine environment every script shares (sourced; POSIX sh): the Wine programs, quiet
# settings, and a prefix made once.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# No debug flood, and no offer to install Mono or Gecko.
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# init_prefix DIR: makes DIR the Wine prefix (exported), creating it on first use (about 10 s).
init_prefix() {
  export WINEPREFIX="$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    "$wineserver" -w
  fi
  # Wine finds the platform's fonts (Marlett for the caption buttons, Tahoma for dialogs) only
  # in the prefix's font folder; Debian installs them beside Wine.
  if [ -d /usr/share/wine/fonts ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" && cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# register_test_source TREE: registers the build tree's test video source (a test fixture) in the
# prefix once, so that the program finds a capture device there; without one it tells so in a
# box at start-up, which a test would wait on.
register_test_source() {
  dll="$1/bin/vistrel_test_source.dll"
  [ -f "$dll" ] || return 0
  mark="$WINEPREFIX/vistrel-test-source"
  [ "$(cat "$mark" 2>/dev/null)" = "$dll" ] && return 0
  "$wine" regsvr32 /s "Z:$dll" </dev/null >/dev/null 2>&1 && echo "$dll" >"$mark"
}

# use_test_desktop PROGRAM: the windows of PROGRAM (a file name, such as keycodes_tests.exe) open
# in a Wine desktop of the screen's size, "Tests", set once per prefix. Without a window manager
# each window that goes waits seconds for one; in a Wine desktop it goes at once, and the desktop
# has no taskbar, so the work area stays the screen. The programs that synthesize input, put the
# pointer somewhere and read it back, or take the moves of a pointer resting over their window
# stay on the screen: in the Wine desktop the pointer comes a moment later, its rest in the middle
# of the screen reaches the window as a move, and synthesized keys miss the window.
use_test_desktop() {
  case $1 in shell_tests.exe | input_window_tests.exe | input_program_tests.exe | recovery_tests.exe) return 0 ;; esac
  mark="$WINEPREFIX/vistrel-desktop-$1"
  [ -f "$mark" ] && return 0
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Tests /d 1280x1024 /f </dev/null >/dev/null 2>&1 &&
    "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$1\\Explorer" /v Desktop /d Tests /f </dev/null >/dev/null 2>&1 &&
    touch "$mark"
}

# enter_lane TREE: in a test that CTest gave a Wine lane (the resource "wine" of the test command),
# that lane's display and prefix, so that programs of parallel tests share no screen, clipboard,
# focus, registry or temporary folder.
enter_lane() {
  lane=${CTEST_RESOURCE_GROUP_0_WINE:-}
  [ -n "$lane" ] || return 0
  lane=${lane#id:}
  . "$1/lanes/${lane%%,*}/env"
}
