#!/usr/bin/env bash
# Set up, build (optimised) and run the benchmarks; figures are printed, not asserted.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_TYPE=Release BUILD_DIR="$here/build-bench" bash "$here/scripts/setup.sh"
# bench_backup compares the backup and the restore with zip and unzip: they are
# installed here, for the benchmarks only.
if ! command -v zip >/dev/null || ! command -v unzip >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq zip unzip
fi
export QT_QPA_PLATFORM=offscreen
# Every benchmark program (regular executable files named bench_*), nothing else:
# the build's own folders (bench_*_autogen) are skipped.
for b in "$here"/build-bench/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
