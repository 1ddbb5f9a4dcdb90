#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, 20 by
# default), all at once. Inputs kept under fuzz/corpus/<target>/ are replayed first as
# regression cases. A crash or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF >/dev/null
targets=$(sed -n 's/^quorvel_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for t in $targets; do
  mkdir -p "$work/$t"
  corpus=()
  [ -d "fuzz/corpus/$t" ] && corpus=("fuzz/corpus/$t")
  (cd "$work" && exec "$OLDPWD/$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     "$work/$t" "${corpus[@]/#/$OLDPWD/}" >"$work/$t.log" 2>&1) &
  pids+=($!)
done
status=0
i=0
for t in $targets; do
  if wait "${pids[$i]}"; then
    echo "fuzz: $t: $(grep -Eo 'Done [0-9]+ runs' "$work/$t.log" | tail -1)"
  else
    echo "fuzz: $t FAILED" >&2
    tail -40 "$work/$t.log" >&2
    status=1
  fi
  i=$((i + 1))
done
exit $status
