#!/usr/bin/env bash
# Builds and runs every benchmark: natively with Google Benchmark, and the Windows ones under Wine.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

bash scripts/setup.sh
configure_tree build/native
windows_tree
cmake --build build/native --target benchmarks
cmake --build build/windows --target benchmarks

for exe in build/native/bin/*_bench; do
  echo "== $exe (native)"
  "$exe" 2>/dev/null
done

start_display
start_wine
trap 'stop_wine; stop_display' EXIT
for exe in build/windows/bin/*_bench.exe; do
  echo "== $exe (Wine)"
  "$wine" "$exe" 2>/dev/null
done
