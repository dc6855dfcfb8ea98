#!/usr/bin/env bash
# The Windows packages in a fresh Wine prefix: the installer and uninstaller run silently, the
# installed and the unpacked vistrel.exe show their main window, the user's files survive; the
# packaged programs carry no debug sections but a debuglink to the symbols kept beside the build.
# usage: windows_packages_test.sh BUILD_DIR DIST_DIR VERSION PROBE_EXE MAIN_WINDOW_TITLE BUILT_EXE
#        OBJDUMP OBJCOPY
set -u
build=$1 dist=$2 version=$3 probe=$4 title=$5 built=$6 objdump=$7 objcopy=$8
source "$(dirname "$0")/../../scripts/wine-env.sh"
work=$build/packages-test
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Ends only this test's own Wine server, never the one the test run keeps for the build tree.
finish() {
  [ "${WINEPREFIX:-}" = "$work/prefix" ] && "$wineserver" -k 2>/dev/null
  [ "$failures" = 0 ] && echo "Windows packages: all checks passed"
}
trap finish EXIT

cmake --build "$build" --target dist >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
setup=$dist/vistrel-$version-setup.exe zip=$dist/vistrel-$version-win64.zip
[ -f "$setup" ] && [ -f "$zip" ] || { fail "the packages were not made"; exit 1; }

enter_lane "$build"
rm -rf "$work"
mkdir -p "$work"
init_prefix "$work/prefix"
# Windows paths asked of Wine itself, as a Windows text and as a Linux path.
windows_path() { "$wine" cmd /c echo "$1" </dev/null 2>/dev/null | tr -d '\r'; }
linux_path() { "$wine" winepath -u "$1" </dev/null 2>/dev/null; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vistrel'
registry_value() {
  "$wine" reg query "$uninstall_key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
program_files=(vistrel.exe vistrel-flash.exe VistrelHelp.html README.txt LICENSE-hidapi.txt LICENSE-mingw-w64.txt)

install_dir_windows="$(windows_path '%LOCALAPPDATA%')\\Programs\\Vistrel"
install_dir=$(linux_path "$install_dir_windows")
shortcut=$(linux_path "$(windows_path '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Vistrel.lnk")

install_silently() {
  "$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "the silent install ended with $?"
}
# The uninstaller runs from a copy of itself; the prefix's server ends once that copy has.
uninstall_silently() {
  "$wine" "$install_dir/uninstall.exe" /S "$@" </dev/null >/dev/null 2>&1 || fail "the silent uninstall ended with $?"
  "$wineserver" -w
}

# 1. Silent install, per user, with its Start-menu entry and Uninstall key.
install_silently
for file in "${program_files[@]}" uninstall.exe; do
  [ -f "$install_dir/$file" ] || fail "the install lacks $file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
while read -r name expected; do
  actual=$(registry_value "$name")
  [ "$actual" = "$expected" ] || fail "Uninstall key: $name is '$actual', not '$expected'"
done <<TABLE
DisplayName Vistrel
DisplayVersion $version
InstallLocation $install_dir_windows
QuietUninstallString "$install_dir_windows\\uninstall.exe" /S
TABLE

# 2. The installed program starts and shows its main window.
"$wine" "$probe" "$install_dir_windows\\vistrel.exe" "$title" </dev/null || fail "the installed vistrel.exe showed no main window"

# 3. A silent uninstall removes the program and keeps what the user made.
printf '[Marker]\r\nKept=1\r\n' >"$install_dir/vistrel.cfg"
printf 'key codes\r\n' >"$install_dir/keycode.pd"
mkdir -p "$install_dir/Videos"
printf 'recording' >"$install_dir/Videos/VistrelCapturedVideo_2026_01_02_03_04_05.avi"
cp "$install_dir/vistrel.cfg" "$work/vistrel.cfg.before"
uninstall_silently
for file in "${program_files[@]}" uninstall.exe; do
  [ ! -e "$install_dir/$file" ] || fail "the uninstall left $file"
done
[ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu shortcut"
"$wine" reg query "$uninstall_key" </dev/null >/dev/null 2>&1 && fail "the uninstall left its Uninstall key"
cmp -s "$work/vistrel.cfg.before" "$install_dir/vistrel.cfg" || fail "the uninstall did not keep vistrel.cfg as it was"
[ -f "$install_dir/keycode.pd" ] || fail "the uninstall removed keycode.pd"
[ -f "$install_dir/Videos/VistrelCapturedVideo_2026_01_02_03_04_05.avi" ] || fail "the uninstall removed a recording"

# 4. Asked to, the uninstaller removes the user's files too, and the folder with them.
install_silently
uninstall_silently /REMOVEDATA
[ ! -e "$install_dir" ] || fail "uninstall /REMOVEDATA left: $(ls -R "$install_dir")"

# 5. The zip holds the same files in one folder, and its vistrel.exe starts the same way.
unpacked=$WINEPREFIX/drive_c/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
listing=$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')
expected=$(printf "./vistrel-$version/%s\n" "${program_files[@]}" | sort | tr '\n' ' ')
[ "$listing" = "$expected" ] || fail "the zip holds $listing"
"$wine" "$probe" "C:\\unpacked\\vistrel-$version\\vistrel.exe" "$title" </dev/null ||
  fail "the unpacked vistrel.exe showed no main window"

# 6. The packaged programs are stripped, and their debuglink names the symbol file beside the build
#    with that file's CRC-32, as a debugger checks it.
sections() { "$objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }
for program in vistrel.exe vistrel-flash.exe; do
  packaged=$unpacked/vistrel-$version/$program symbols=$(dirname "$built")/$program.debug
  sections "$packaged" | grep -q '^\.debug_' && fail "the packaged $program keeps debug sections"
  "$objdump" -t "$packaged" | grep -q '^\[' && fail "the packaged $program keeps its symbol table"
  sections "$symbols" | grep -qx '\.debug_info' || fail "$symbols holds no debug information"
  sections "$packaged" | grep -qx '\.gnu_debuglink' || fail "the packaged $program has no debuglink"
  rm -f "$work/link"
  "$objcopy" --dump-section .gnu_debuglink="$work/link" "$packaged" "$work/unused" 2>/dev/null
  python3 - "$work/link" "$symbols" "$program.debug" <<'CHECK' || fail "the debuglink of $program is wrong"
import sys, zlib
link, symbols, name = sys.argv[1:]
data = open(link, 'rb').read()
end = data.index(b'\0')
crc = int.from_bytes(data[-4:], 'little')
sys.exit(data[:end].decode() != name or crc != zlib.crc32(open(symbols, 'rb').read()))
CHECK
done

[ "$failures" = 0 ]
