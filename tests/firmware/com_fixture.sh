#!/bin/sh
# Serves the boot-loader model on pseudo-terminals that the Windows tree's Wine prefix maps
# to COM ports, with a HEX image made by srec_cat and its flat form, for the dialog's serial runs.
#   com_fixture.sh start|stop STATE_DIR SOURCE_DIR BUILD_TREE
set -u
action=$1 state=$2 source=$3 tree=$4
. "$source/scripts/wine-env.sh"
prefix=${WINEPREFIX:-$tree/wineprefix}
ports="com33 com34"

stop() {
  for port in $ports; do
    [ -f "$state/$port.pid" ] && kill "$(cat "$state/$port.pid")" 2>/dev/null
    rm -f "$state/$port.pid" "$prefix/dosdevices/$port"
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
  ln -sfn "$pty" "$prefix/dosdevices/$port"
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
  init_prefix "$prefix"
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
