#!/usr/bin/env bash
# The Linux install in a temporary prefix: its files and links, tev.pc, a C client built from
# pkg-config alone, the installed vistrel-flash and its rendered manual page.
# usage: linux_install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER VERSION LIBDIR INCLUDEDIR BINDIR MANDIR
set -u
build=$1 source=$2 cc=$3 version=$4 libdir=$5 includedir=$6 bindir=$7 mandir=$8
work=$build/install-test prefix=$build/install-test/prefix
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

major=${version%%.*}
# kind, path under the prefix, link target
while read -r kind path target; do
  full=$prefix/$path
  case $kind in
    link) [ -L "$full" ] && [ "$(readlink "$full")" = "$target" ] ||
            fail "$path is not a link to $target";;
    file) [ -f "$full" ] && [ ! -L "$full" ] || fail "$path is missing";;
    exec) [ -f "$full" ] && [ -x "$full" ] || fail "$path is not an executable";;
  esac
done <<TABLE
link $libdir/libtev.so libtev.so.$major
link $libdir/libtev.so.$major libtev.so.$version
file $libdir/libtev.so.$version
file $includedir/tev.h
file $libdir/pkgconfig/tev.pc
exec $bindir/vistrel-flash
file $mandir/man1/vistrel-flash.1
TABLE
cmp -s "$source/device/include/tev.h" "$prefix/$includedir/tev.h" || fail "installed tev.h differs"

soname=$(readelf -d "$prefix/$libdir/libtev.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libtev.so.$major" ] || fail "soname is '$soname'"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
modversion=$(pkg-config --modversion tev) || fail "pkg-config does not find tev"
[ "$modversion" = "$version" ] || fail "tev.pc says version '$modversion'"

# shellcheck disable=SC2046  # pkg-config's words are meant to split
if "$cc" "$source/tests/packaging/tev_client.c" -o "$work/client" $(pkg-config --cflags --libs tev); then
  needed=$(readelf -d "$work/client" | sed -n 's/.*(NEEDED).*\[\(libtev[^]]*\)\]/\1/p')
  [ "$needed" = "libtev.so.$major" ] || fail "the client needs '$needed'"
  LD_LIBRARY_PATH=$prefix/$libdir "$work/client" >"$work/client.out" 2>"$work/client.err"
  status=$?
  [ "$status" = 3 ] && grep -qx 'no session' "$work/client.out" ||
    fail "the client ended with $status: $(cat "$work/client.out" "$work/client.err")"
  grep -q 'Failed to find any RYL device. Please contact with your reseller or Vora.' "$work/client.err" ||
    fail "the client did not say why: $(cat "$work/client.err")"
else
  fail "the client does not build from pkg-config's flags"
fi

"$prefix/$bindir/vistrel-flash" >"$work/flash.out" 2>&1
status=$?
[ "$status" = 2 ] && grep -q '^usage: vistrel-flash' "$work/flash.out" ||
  fail "installed vistrel-flash without arguments ended with $status: $(cat "$work/flash.out")"

page=$prefix/$mandir/man1/vistrel-flash.1
# A wide page keeps each line whole; justification spaces are squeezed.
MANWIDTH=200 man --warnings -l "$page" 2>"$work/man.err" | tr -s ' ' >"$work/man.txt" || fail "man -l failed"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS'; do
  grep -qx "$heading" "$work/man.txt" || fail "the page has no $heading section"
done
for text in 'vistrel-flash - program the TEV' '--port PORT' '--baud N' "Vistrel $version"; do
  grep -qF -- "$text" "$work/man.txt" || fail "the rendered page lacks '$text'"
done

[ "$failures" = 0 ] && echo "Linux install: all checks passed"
[ "$failures" = 0 ]
