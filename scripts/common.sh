# Shared by the run, test and benchmark scripts: build trees, Wine prefix and a private X display.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/wine-env.sh"

# configure_tree DIR [cmake options...]
configure_tree() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
}

windows_tree() {
  configure_tree build/windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
}

# Starts Xvfb on a free display and exports DISPLAY; stop_display ends it. Fails, saying so,
# when the server has not opened its socket within ten seconds.
start_display() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -S "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "Xvfb did not come up on display :$n; is the xvfb package installed and /tmp writable?" >&2
  stop_display
  return 1
}

stop_display() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# start_audio DIR: a private PulseAudio daemon with its socket, state and log in DIR, so that Wine
# finds audio devices without sound hardware; exports PULSE_SERVER and PULSE_CLIENTCONFIG for its
# clients. Two null sinks: "target" plays the target's sound, and its monitor is the capture
# device a recording takes; "speakers" is the default output, read back with parec, so listening
# never feeds the recording. The daemon runs as a user's even as root (CI), stays up without
# clients and loads no default script. Fails, saying so, when it has not opened its socket within
# ten seconds; Wine then has no audio device, which only the tests of sound need, and they say so.
# stop_audio DIR ends it.
start_audio() {
  local dir=$1
  mkdir -p "$dir"
  rm -f "$dir/native"
  cat >"$dir/daemon.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=target sink_properties=device.description=Target
load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
set-default-sink speakers
set-default-source target.monitor
EOF
  echo "autospawn = no" >"$dir/client.conf"
  HOME=$dir PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir pulseaudio --system=no --daemonize=no \
    --exit-idle-time=-1 --disallow-exit --use-pid-file=no --realtime=no --high-priority=no \
    --log-target="file:$dir/log" -n -F "$dir/daemon.pa" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    if [ -S "$dir/native" ]; then
      export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
      return 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "PulseAudio did not come up in $dir; is the pulseaudio package installed? Its log:" >&2
  cat "$dir/log" >&2 2>/dev/null
  stop_audio "$dir"
  return 1
}

stop_audio() {
  [ -f "$1/pid" ] && kill "$(cat "$1/pid")" 2>/dev/null
  rm -f "$1/pid"
}

# Makes the Windows build tree's Wine prefix once.
make_prefix() {
  init_prefix "$root/build/windows/wineprefix"
  register_test_source "$root/build/windows"
}

# Keeps a wineserver running for the prefix, so that each program starts fast.
start_wine() {
  start_audio "$root/build/windows/audio"
  make_prefix
  "$wineserver" -p </dev/null >/dev/null 2>&1
  # Start Wine's services now, so that the first test does not wait for them.
  "$wine" wineboot </dev/null >/dev/null 2>&1
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null
  stop_audio "$root/build/windows/audio"
  true
}

# Wine lanes for tests run in parallel: each lane its own X server, audio daemon and prefix (wine-run
# registers the test source there as a test first runs). start_lanes N starts them and writes the
# resource file that hands them out to CTest, build/windows/lanes/resources.json; it needs no
# build. stop_lanes ends them.
lanes_dir=$root/build/windows/lanes
start_lanes() {
  local i ids=()
  for ((i = 0; i < $1; i++)); do
    local dir=$lanes_dir/lane$i
    mkdir -p "$dir"
    start_display || return 1
    echo "$xvfb_pid" >"$dir/xvfb.pid"
    xvfb_pid=
    printf 'export DISPLAY=%s WINEPREFIX=%s\n' "$DISPLAY" "$dir/prefix" >"$dir/env"
    (start_audio "$dir/audio" && printf 'export PULSE_SERVER=%s PULSE_CLIENTCONFIG=%s\n' "$PULSE_SERVER" \
      "$PULSE_CLIENTCONFIG" >>"$dir/env")
    (
      source "$dir/env"
      init_prefix "$WINEPREFIX" && "$wineserver" -p </dev/null >/dev/null 2>&1 &&
        "$wine" wineboot </dev/null >/dev/null 2>&1
    ) || return 1
    ids+=("{\"id\": \"lane$i\", \"slots\": 1}")
  done
  local IFS=,
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine": [%s]}]}\n' "${ids[*]}" >"$lanes_dir/resources.json"
}

stop_lanes() {
  local dir
  for dir in "$lanes_dir"/lane*; do
    [ -f "$dir/env" ] && (source "$dir/env"; "$wineserver" -k 2>/dev/null)
    [ -f "$dir/xvfb.pid" ] && kill "$(cat "$dir/xvfb.pid")" 2>/dev/null
    stop_audio "$dir/audio"
    rm -f "$dir/env" "$dir/xvfb.pid"
  done
  rm -f "$lanes_dir/resources.json"
}

# capture_settled_screen FILE [GEOMETRY]: waits until the display shows more than a plain
# background and two captures a second apart match, then saves the last one (cropped to
# GEOMETRY, such as 1024x640+0+0) in FILE. Fails after a minute.
capture_settled_screen() {
  local out=$1 work settled=1
  local grab=(import -display "$DISPLAY" -window root)
  [ -n "${2:-}" ] && grab+=(-crop "$2" +repage)
  work=$(mktemp -d)
  for _ in $(seq 60); do
    sleep 1
    "${grab[@]}" "$work/now.png" 2>/dev/null || continue
    if [ -f "$work/before.png" ] && [ "$(convert "$work/now.png" -format %k info:)" -gt 8 ] &&
       [ "$(compare -metric AE "$work/before.png" "$work/now.png" null: 2>&1)" = 0 ]; then
      cp "$work/now.png" "$out"
      settled=0
      break
    fi
    mv "$work/now.png" "$work/before.png"
  done
  rm -rf "$work"
  return $settled
}
