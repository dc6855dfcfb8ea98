#!/usr/bin/env bash
# The sizes that follow the DPI, at 192 DPI: the tests that check them run again in a prefix of
# their own whose LogPixels is 192 (the build tree's prefix stays at 96).
# usage: dpi_test.sh BUILD_DIR
set -u
build=$1
source "$(dirname "$0")/../../scripts/wine-env.sh"
work=$build/dpi-test
# Ends only this test's own Wine server, never the one the test run keeps for the build tree.
trap '[ "${WINEPREFIX:-}" = "$work/prefix" ] && "$wineserver" -k 2>/dev/null' EXIT

enter_lane "$build"
mkdir -p "$work"
init_prefix "$work/prefix"
register_test_source "$build"
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f </dev/null >/dev/null 2>&1 ||
  { echo "FAIL: LogPixels could not be set"; exit 1; }
# The settings are read at the session's start.
"$wineserver" -k 2>/dev/null
"$wineserver" -w
cd "$build/bin" || exit 1
export VISTREL_TEST_DPI=192
# The test run's reports are those of the whole programs, not of these few cases.
unset GTEST_OUTPUT
"$wine" shell_tests.exe --gtest_filter='MainWindow.SizesFollowTheDpi' </dev/null &&
  "$wine" keycodes_tests.exe --gtest_filter='KeycodeDialogs.TheListShowsEveryKeycodeButNeverItsText' </dev/null
