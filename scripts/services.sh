#!/usr/bin/env bash
# Starts or stops the services the tests need: an X server (Xvfb) and a private PulseAudio
# daemon whose default sink is a null sink and default source that sink's monitor, so that
# what is played can be recorded back. "start DIR" writes DIR/env for the callers to source.
set -euo pipefail

cmd=${1:?start DIR | stop DIR}
dir=${2:?folder}
sink=quorvel_null

start() {
  mkdir -p "$dir"
  : >"$dir/pids"
  # X server on the first free display.
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  echo $! >>"$dir/pids"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }

  # PulseAudio with a null sink, in a runtime folder of its own.
  local run="$dir/pulse-run"
  mkdir -p "$run" "$dir/pulse-home"
  chmod 700 "$run"
  export XDG_RUNTIME_DIR="$run" HOME="$dir/pulse-home"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=$sink rate=44100" >"$dir/pulse.log" 2>&1 &
  echo $! >>"$dir/pids"
  export PULSE_SERVER="unix:$run/pulse/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; cat "$dir/pulse.log" >&2; return 1; }
  pactl set-default-sink "$sink"
  pactl set-default-source "$sink.monitor"
  # An idle null sink runs in blocks of seconds; one reader keeps it punctual.
  parec -d "$sink.monitor" --latency-msec=20 >/dev/null 2>&1 &
  echo $! >>"$dir/pids"

  cat >"$dir/env" <<ENV
export DISPLAY=:$n
export XDG_RUNTIME_DIR=$run
export PULSE_SERVER=unix:$run/pulse/native
export QUORVEL_TEST_SINK=$sink
ENV
  echo "Services: Xvfb on :$n, PulseAudio with null sink $sink"
}

stop() {
  [ -f "$dir/pids" ] || return 0
  tac "$dir/pids" | while read -r pid; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  tac "$dir/pids" | while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done
  rm -f "$dir/pids"
}

"$cmd"
