#!/usr/bin/env bash
# Set up, build (optimised) and run the benchmarks; figures are printed, not asserted.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# bench_backup compares the backup and the restore with zip and unzip, and
# bench_large_views takes its views again with an AT client listening (a
# desktop session with the accessibility bus, bench/at_session.sh, and a
# client in Python, bench/at_listener.py): they are installed for the
# benchmarks only.
EXTRA_PACKAGES="zip unzip at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0" BUILD_TYPE=Release BUILD_DIR="$here/build-bench" bash "$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
# Every benchmark program (regular executable files named bench_*), nothing else:
# the build's own folders (bench_*_autogen) are skipped.
for b in "$here"/build-bench/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
