#!/usr/bin/env bash
# Installs the Debian packages the project needs (idempotent), then configures
# and builds into build/ (or $BUILD_DIR). The program folder is build/app/.
# SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test.sh does so in build-asan/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=(
  cmake g++ pkg-config ninja-build
  qt6-base-dev qt6-multimedia-dev libgl-dev libx11-dev libxtst-dev
  libsqlite3-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev libssl-dev libcups2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk qt6-translations-l10n poppler-utils python3 xvfb openbox trayer
  cups-daemon cups-client pulseaudio
  orca speech-dispatcher at-spi2-core dbus-x11 locales
)
# Packages a caller needs beside these (space-separated), e.g. the benchmarks'.
read -r -a extra <<< "${EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
# The physicians' desktop language, for the tests that listen with Orca.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *\(zh_CN\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN\.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
build_type="${BUILD_TYPE:-RelWithDebInfo}"
build_dir="${BUILD_DIR:-$here/build}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DMERVO_WERROR="$werror" \
  -DMERVO_SANITIZE="${SANITIZE:-OFF}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
