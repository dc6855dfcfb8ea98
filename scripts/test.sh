#!/usr/bin/env bash
# Sets up, builds the native, sanitizer, fuzz and Windows trees, runs every test and ends
# with "N passed, N failed"; non-zero exit on any failure.
set -uo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

bash scripts/setup.sh || exit 1
configure_tree build/native || exit 1
configure_tree build/native-asan -DVISTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug || exit 1
configure_tree build/fuzz -DVISTREL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || exit 1
windows_tree || exit 1
# The Wine lanes come up while the trees build. Most of a Windows test's time is spent waiting
# on the window, the video and the simulated devices, so four run at once on two cores.
wine_lanes=4
mkdir -p "$lanes_dir"
start_lanes "$wine_lanes" >"$lanes_dir/start.log" 2>&1 &
lanes_started=$!
trap 'wait "$lanes_started"; stop_lanes' EXIT
# The Windows tree first: its tests mostly wait on windows, video and the simulated devices, so
# the native trees build and run their tests meanwhile, at a lower priority.
echo "== building build/windows"
cmake --build build/windows || exit 1
wait "$lanes_started" || { cat "$lanes_dir/start.log"; exit 1; }

# run_ctest DIR [NICENESS]: one CTest entry per executable, each gtest program writing an XML
# report.
run_ctest() {
  local tree=$root/$1 reports=$root/$1/reports
  rm -rf "$reports" "$tree/Testing/Temporary/LastTestsFailed.log"; mkdir -p "$reports"
  echo "== testing $1"
  local target=$reports/
  # Under Wine a path without a drive letter is taken as relative.
  [ "$1" = build/windows ] && target="Z:${reports//\//\\}\\"
  local parallel=()
  # Under Wine a test in each lane at once.
  [ "$1" = build/windows ] && parallel=(-j"$wine_lanes" --resource-spec-file "$lanes_dir/resources.json")
  GTEST_OUTPUT="xml:$target" nice -n "${2:-0}" ctest --test-dir "$tree" --output-on-failure --timeout 300 "${parallel[@]}"
}
windows_log=$root/build/windows/test.log
run_ctest build/windows >"$windows_log" 2>&1 &
windows_tests=$!

# The sanitizer and fuzz trees build only what their tests run.
for build in build/native:all build/native-asan:test_programs build/fuzz:test_programs; do
  echo "== building ${build%:*}"
  nice -n 10 cmake --build "${build%:*}" --target "${build#*:}" || { wait "$windows_tests"; exit 1; }
done

passed=0 failed=0
# count_tree DIR: the case counts from the gtest XML reports, and one for each other entry.
count_tree() {
  local tree=$root/$1 reports=$root/$1/reports
  local failed_list=$tree/Testing/Temporary/LastTestsFailed.log
  local name gtests
  # -FA keeps fixtures from bringing their set-up entries into the list.
  gtests=" $(ctest --test-dir "$tree" -N -L gtest -FA '.*' | sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ') "
  for name in $(ctest --test-dir "$tree" -N | sed -n 's/^ *Test *#[0-9]*: //p'); do
    local xml=$reports/$name.xml entry_failed=0
    grep -q ":$name\$" "$failed_list" 2>/dev/null && entry_failed=1
    if [ -f "$xml" ]; then
      local head cases failures errors
      head=$(grep -m1 '<testsuites' "$xml")
      cases=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$head")
      failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$head")
      errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$head")
      local bad=$((failures + errors))
      # A crash or a bad exit after the cases ran still fails the run.
      [ "$entry_failed" = 1 ] && [ "$bad" = 0 ] && bad=1 && cases=$((cases + 1))
      passed=$((passed + cases - bad)); failed=$((failed + bad))
    elif [ "$entry_failed" = 1 ] || [[ "$gtests" == *" $name "* ]]; then
      # A gtest program without its report stopped before it could write one.
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
}
for tree in build/native build/native-asan build/fuzz; do
  run_ctest "$tree" 10
  count_tree "$tree"
done
wait "$windows_tests"
cat "$windows_log"
count_tree build/windows

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
