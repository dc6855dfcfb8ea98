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

# register_test_source TREE: registers the build tree's test sources (test fixtures) in the
# prefix once per build of them, so that the program finds capture devices there; without one it
# tells so in a box at start-up, which a test would wait on.
register_test_source() {
  dll="$1/bin/vistrel_test_source.dll"
  [ -f "$dll" ] || return 0
  mark="$WINEPREFIX/vistrel-test-source"
  built="$dll $(date -r "$dll" +%s)"
  [ "$(cat "$mark" 2>/dev/null)" = "$built" ] && return 0
  "$wine" regsvr32 /s "Z:$dll" </dev/null >/dev/null 2>&1 && echo "$built" >"$mark"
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
