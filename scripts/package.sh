#!/usr/bin/env bash
# Sets up, builds the Windows tree and makes dist/vistrel-<version>-win64.zip and -setup.exe.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

bash scripts/setup.sh
windows_tree
cmake --build build/windows --target dist
