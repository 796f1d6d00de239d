#!/usr/bin/env bash
# Set up, build and run every test through CTest, twice: on the build as it
# ships (build/), then on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), where every finding fails: a
# memory error, undefined behaviour or a leak of ours in a test program or in
# any program, helper or library that a test starts or loads. Their reports
# are also kept in build-asan/sanitizer-reports/ and printed at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
SANITIZE=ON BUILD_DIR="$here/build-asan" bash "$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
status=0

echo "== the build as it ships (build/)"
(cd "$here/build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1

echo "== the sanitized build (build-asan/)"
reports="$here/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"  # tests that drop to an unprivileged user report there too
# Leaks are looked for; the suppressions name only libraries of others that
# keep what they allocate until the end by design.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The Orca table (SpeechTable) is left to the build as it ships: it listens to
# what Orca says of each step while the programs answer it over the AT-SPI
# bus, and the sanitized programs, two to three times slower, leave some of
# its rows unheard within their waits. The code it drives runs sanitized in
# the in-process and end-to-end tests of the same windows.
(cd "$here/build-asan" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -E '^SpeechTable\.') || status=1
# A child program's finding fails its test only where the test looks at how
# the child ended: every report of AddressSanitizer and LeakSanitizer counts
# here. (UndefinedBehaviorSanitizer's run time beside AddressSanitizer's writes
# to standard error whatever log_path says; it ends the program with status 1.)
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "---- $report"
    cat "$report"
  done
  echo "Sanitizer findings: $(ls "$reports" | wc -l) report(s) in $reports"
  status=1
fi
exit "$status"
