#!/usr/bin/env bash
# Takes a screenshot of each window of the real program under Xvfb with the window manager of the
# tests (openbox), frame included, for the README: docs/main.png, docs/config.png, docs/ptt.png,
# docs/extcontrol.png, docs/autocq.png, docs/volume.png, docs/about.png. Each window is shot
# right after it opens, on top of the others, and closed again (Alt+F4) before the next opens.
# Usage: scripts/screenshots.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exe="$build/quorvel/quorvel"
[ -x "$exe" ] || { echo "No $exe: build first (./run or cmake --build $build)" >&2; exit 1; }

services=$(mktemp -d)
folder=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  scripts/services.sh stop "$services"
  rm -rf "$services" "$folder"
}
trap cleanup EXIT
scripts/services.sh start "$services" >/dev/null
# shellcheck disable=SC1091
source "$services/env"
export DISPLAY=$QUORVEL_WM_DISPLAY

cp "$exe" "$folder/quorvel"
mkdir -p "$folder/sounds" "$folder/drivers"
{
  for i in 0 1 2 3 4 5 6; do printf 'filepath%d=%ssounds/msg%d.wav\r\n' $i "$folder/" $((i + 1)); done
  captions=("CQ" "Exch" "QRZ?" "TU" "Call" "Msg 6" "Msg 7")
  for i in 0 1 2 3 4 5 6; do printf 'btnText%d=%s\r\n' $i "${captions[$i]}"; done
  printf 'PTTPort=LPT1\r\nPTTDelay=150\r\n'
} >"$folder/settings.ini"
cp assets/quorvel.hlp "$folder/"

QT_QPA_PLATFORM=xcb "$folder/quorvel" >/dev/null 2>&1 &
pid=$!
window() { # title [count]: the id of the first viewable window of that title
  for _ in $(seq 100); do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ "$(echo "$ids" | grep -c .)" -ge "${2:-1}" ] && { echo "$ids" | tail -1; return; }
    sleep 0.1
  done
  echo "no window $1" >&2
  return 1
}
shoot() { sleep 0.5; import -frame -window "$1" "docs/$2.png"; echo "docs/$2.png"; }
# client WINDOW: sets X, Y (its client area on the screen), WIDTH and HEIGHT.
client() {
  local info
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
  HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
}
close() { xdotool windowactivate --sync "$1" key alt+F4; sleep 0.3; }
main=$(window "Quorvel 1.5")
pick() { # menu x, item: open a menu of the main window and pick a command
  xdotool windowactivate --sync "$main"
  client "$main"
  xdotool mousemove $((X + $1)) $((Y + (HEIGHT - 67) / 2)) click 1
  sleep 0.3
  for _ in $(seq 0 "$2"); do xdotool key Down; done
  xdotool key Return
}

mkdir -p docs
shoot "$main" main
pick 20 0; w=$(window "Configure Quorvel 1.5"); shoot "$w" config; close "$w"
pick 20 1; w=$(window "PTT Settings"); shoot "$w" ptt; close "$w"
pick 20 2; window "Quorvel 1.5" 2 >/dev/null
w=$(xdotool search --onlyvisible --name "^Quorvel 1.5\$" | grep -vx "$main" | head -1); shoot "$w" extcontrol; close "$w"
pick 20 3; w=$(window "Auto CQ"); shoot "$w" autocq; close "$w"
pick 20 4; w=$(window "Volume"); shoot "$w" volume; close "$w"
pick 62 1; w=$(window "About Quorvel 1.5"); shoot "$w" about
