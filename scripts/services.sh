#!/usr/bin/env bash
# Starts or stops the services the tests need: a bare X server (Xvfb), a second Xvfb with a
# window manager (openbox) as an operator's desktop has one, and a private PulseAudio daemon
# whose default sink is a null sink and default source that sink's monitor, so that what is
# played can be recorded back. "start DIR [PART...]" starts the parts named (display, wm,
# audio; all three when none is named) and writes DIR/env for the callers to source: DISPLAY
# names the bare server, QUORVEL_WM_DISPLAY the one with the window manager, PULSE_SERVER the
# sound server. "stop DIR" stops what "start DIR" started.
set -euo pipefail

cmd=${1:?start DIR [display|wm|audio]... | stop DIR}
dir=${2:?folder}
sink=quorvel_null

# start_xvfb FIRST LOG: starts Xvfb on the first free display from FIRST on; prints its number.
start_xvfb() {
  local n=$1
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$2" 2>&1 &
  echo $! >>"$dir/pids"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb did not start" >&2; cat "$2" >&2; return 1; }
  echo "$n"
}

start_display() {
  local n
  n=$(start_xvfb 90 "$dir/xvfb.log")
  echo "export DISPLAY=:$n" >>"$dir/env"
  said+=("Xvfb on :$n")
}

start_wm() {
  local m
  m=$(start_xvfb 91 "$dir/xvfb-wm.log")
  # The window manager, with its stock configuration; it is up once it names itself on the root.
  DISPLAY=":$m" openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$dir/openbox.log" 2>&1 &
  echo $! >>"$dir/pids"
  for _ in $(seq 100); do
    DISPLAY=":$m" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  DISPLAY=":$m" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "openbox did not start" >&2; cat "$dir/openbox.log" >&2; return 1; }
  echo "export QUORVEL_WM_DISPLAY=:$m" >>"$dir/env"
  said+=("Xvfb with openbox on :$m")
}

# PulseAudio with a null sink, in a runtime folder of its own.
start_audio() {
  local run="$dir/pulse-run"
  mkdir -p "$run" "$dir/pulse-home"
  chmod 700 "$run"
  (
    export XDG_RUNTIME_DIR="$run" HOME="$dir/pulse-home"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
      --load=module-native-protocol-unix \
      --load="module-null-sink sink_name=$sink rate=44100" >"$dir/pulse.log" 2>&1 &
    echo $! >>"$dir/pids"
    export PULSE_SERVER="unix:$run/pulse/native"
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
    pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; cat "$dir/pulse.log" >&2; exit 1; }
    pactl set-default-sink "$sink"
    pactl set-default-source "$sink.monitor"
    # An idle null sink runs in blocks of seconds; one reader keeps it punctual.
    parec -d "$sink.monitor" --latency-msec=20 >/dev/null 2>&1 &
    echo $! >>"$dir/pids"
  )
  cat >>"$dir/env" <<ENV
export XDG_RUNTIME_DIR=$run
export PULSE_SERVER=unix:$run/pulse/native
export QUORVEL_TEST_SINK=$sink
ENV
  said+=("PulseAudio with null sink $sink")
}

start() {
  local parts=("$@") part said=()
  [ ${#parts[@]} -gt 0 ] || parts=(display wm audio)
  mkdir -p "$dir"
  : >"$dir/pids"
  : >"$dir/env"
  for part in "${parts[@]}"; do
    case "$part" in
      display | wm | audio) "start_$part" ;;
      *) echo "unknown part: $part (display, wm, audio)" >&2; return 1 ;;
    esac
  done
  local IFS=,
  echo "Services: ${said[*]}" | sed 's/,/, /g'
}

stop() {
  [ -f "$dir/pids" ] || return 0
  tac "$dir/pids" | while read -r pid; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  tac "$dir/pids" | while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done
  rm -f "$dir/pids"
}

shift 2
"$cmd" "$@"
