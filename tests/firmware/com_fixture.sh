#!/bin/sh
# Serves the boot-loader model on pseudo-terminals that the Windows tree's Wine prefix maps
# to COM ports, with a HEX image made by srec_cat and its flat form, for the dialog's serial runs.
#   com_fixture.sh start|stop STATE_DIR SOURCE_DIR BUILD_TREE
set -u
action=$1 state=$2 source=$3 tree=$4
. "$source/scripts/wine-env.sh"
# The test run's Wine lanes too, as the tests that use the ports may run in any of them; the
# tree's prefix is made only when there is no other.
prefix=${WINEPREFIX:-$tree/wineprefix}
prefixes=$(ls -d "$prefix" "$tree"/lanes/lane*/prefix 2>/dev/null)
ports="com33 com34"

stop() {
  for port in $ports; do
    [ -f "$state/$port.pid" ] && kill "$(cat "$state/$port.pid")" 2>/dev/null
    rm -f "$state/$port.pid"
    for each in $prefixes; do
      rm -f "$each/dosdevices/$port"
    done
  done
  true
}

# serve PORT [iap-sim options]: a simulator on a new pty, linked as Wine's PORT.
serve() {
  port=$1; shift
  "$state/iap-sim" "$@" </dev/null >"$state/$port.pty" 2>/dev/null &
  pid=$!
  echo $pid >"$state/$port.pid"
  # Ready once it names its pty; a loaded machine may take a while, a dead simulator never will.
  for _ in $(seq 600); do
    [ -s "$state/$port.pty" ] || ! kill -0 $pid 2>/dev/null && break
    sleep 0.1
  done
  pty=$(head -n 1 "$state/$port.pty")
  [ -c "$pty" ] || { echo "no pty for $port" >&2; exit 1; }
  for each in $prefixes; do
    ln -sfn "$pty" "$each/dosdevices/$port"
  done
}

case $action in
start)
  stop
  mkdir -p "$state"
  sim=$source/tests/sim/iap
  if [ ! -x "$state/iap-sim" ] || [ -n "$(find "$sim" -newer "$state/iap-sim" -name '*.cpp' -o -newer "$state/iap-sim" -name '*.h')" ]; then
    c++ -std=c++17 -O2 -pthread -I"$sim" "$sim/iap_sim.cpp" "$sim/iap_pty.cpp" "$sim/iap_sim_main.cpp" \
        -o "$state/iap-sim" || exit 1
  fi
  if [ -z "$prefixes" ]; then
    init_prefix "$prefix"
    prefixes=$prefix
  fi
  # A 20000-byte image for a part whose flash is mapped at 0x08000000.
  head -c 20000 /dev/urandom >"$state/image.bin"
  srec_cat "$state/image.bin" -binary -offset 0x08000000 -o "$state/image.hex" -intel -CRLF || exit 1
  srec_cat "$state/image.hex" -intel -offset -0x08000000 -o "$state/flat.bin" -binary || exit 1
  rm -f "$state/flash.bin"
  serve com33 --flash-out "$state/flash.bin"
  serve com34 --fail-block 2
  ;;
stop)
  stop
  ;;
esac
