#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages; quick when all is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps=/var/cache/vistrel-deps

packages=(
  build-essential cmake ninja-build pkg-config
  mingw-w64 g++-mingw-w64-x86-64-posix
  wine64 fonts-wine xvfb xauth imagemagick pulseaudio pulseaudio-utils
  libhidapi-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang srecord python3-intelhex dpkg-dev ffmpeg
  nsis man-db
  xkb-data libx11-data libxkbcommon-dev libxkbcommon-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# hidapi's Windows backend: built from Debian's source package of the installed hidapi.
hidapi_win="$deps/hidapi-win64"
if [ ! -f "$hidapi_win/lib/libhidapi.a" ]; then
  src_list=/etc/apt/sources.list.d/vistrel-src.sources
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    # Reuse the machine's own entry, typed deb-src, so no host is named here.
    main_list=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v vistrel-src | head -n1 || true)
    if [ -n "$main_list" ]; then
      sed -E 's/^Types:.*/Types: deb-src/' "$main_list" | as_root tee "$src_list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/vistrel-src.list >/dev/null
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  fi
  as_root mkdir -p "$deps"
  as_root chown "$(id -u)" "$deps"
  work=$(mktemp -d)
  (cd "$work" && apt-get source -q hidapi >/dev/null 2>&1 || apt-get source -q hidapi)
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'hidapi-*' | head -n1)
  mkdir -p "$hidapi_win/lib" "$hidapi_win/include/hidapi"
  x86_64-w64-mingw32-gcc-posix -O2 -c -I"$srcdir/hidapi" -I"$srcdir/windows" -o "$work/hid.o" "$srcdir/windows/hid.c"
  # hidapi marks its functions dllexport; drop those directives so the program exports only its own API.
  x86_64-w64-mingw32-objcopy --remove-section=.drectve "$work/hid.o"
  x86_64-w64-mingw32-ar rcs "$hidapi_win/lib/libhidapi.a" "$work/hid.o"
  cp "$srcdir/hidapi/hidapi.h" "$hidapi_win/include/hidapi/"
  [ -f "$srcdir/windows/hidapi_winapi.h" ] && cp "$srcdir/windows/hidapi_winapi.h" "$hidapi_win/include/hidapi/"
  rm -rf "$work"
fi
echo "setup: ready (hidapi for Windows in $hidapi_win)"
