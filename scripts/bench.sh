#!/usr/bin/env bash
# Set up, build (optimised) and run the benchmarks; figures are printed, not asserted.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_TYPE=Release BUILD_DIR="$here/build-bench" bash "$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
for b in "$here"/build-bench/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
