#!/usr/bin/env bash
# The self-help checks ./check runs:
#   lint.sh format [--fix]   C++ sources against .clang-format; --fix rewrites them
#   lint.sh tidy BUILD       clang-tidy (.clang-tidy) on the program's sources, with BUILD's
#                            compile_commands.json
# Each exits non-zero on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  format)
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
    if [ "${2:-}" = "--fix" ]; then
      clang-format -i "${files[@]}"
    elif ! clang-format --dry-run -Werror "${files[@]}"; then
      echo "Code is not formatted: run scripts/lint.sh format --fix" >&2
      exit 1
    fi
    ;;
  tidy)
    build=${2:?tidy BUILD}
    mapfile -t files < <(git ls-files 'player/*.cpp' 'volume/*.cpp' 'vcl/*.cpp' 'platform/*.cpp')
    run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]}" >"$build/tidy.log" 2>&1 || {
      grep -E "(warning|error):" "$build/tidy.log" >&2 || cat "$build/tidy.log" >&2
      echo "clang-tidy found the above (full output in $build/tidy.log)" >&2
      exit 1
    }
    ;;
  *)
    echo "usage: $0 format [--fix] | tidy BUILD" >&2
    exit 2
    ;;
esac
