#!/usr/bin/env bash
# Runs a command in a desktop session of its own, as a physician's desktop
# has it: an X server (Xvfb, on a display it picks itself), a window manager
# (openbox), a D-Bus session bus, the accessibility bus switched on, and an
# assistive-technology client listening: bench/at_listener.py (the default),
# or Orca itself with AT_CLIENT=orca. Qt programs started by the command use
# the X server and send their accessibility events to the client.
#
#   bench/at_session.sh COMMAND [ARG...]
#
# Ends with the command's exit status; everything it started goes with it.
# Exit status 77: the session could not be set up (what is missing is said
# on standard error).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
client="${AT_CLIENT:-listener}"

work="$(mktemp -d "${TMPDIR:-/tmp}/mervo-at-session-XXXXXX")"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  # AT_SESSION_LOGS=DIR keeps the session's logs (the listener's or Orca's among them) there.
  if [ -n "${AT_SESSION_LOGS:-}" ]; then
    mkdir -p "$AT_SESSION_LOGS" && cp "$work"/*.log "$work"/*.out "$AT_SESSION_LOGS"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

unavailable() {
  echo "at_session: $*" >&2
  exit 77
}

# Waits up to $1 seconds for the command to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

bus_launcher=/usr/libexec/at-spi-bus-launcher
# Debian's python3, which the python3-gi package serves (not one of a user's own).
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || echo python3)"
for tool in Xvfb openbox dbus-daemon dbus-send "$python"; do
  command -v "$tool" >/dev/null || unavailable "$tool is not installed"
done
[ -x "$bus_launcher" ] || unavailable "$bus_launcher is not installed (at-spi2-core)"
if [ "$client" = orca ]; then
  "$python" -c 'import importlib.util, sys; sys.exit(importlib.util.find_spec("orca") is None)' ||
    unavailable "orca is not installed"
else
  "$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    unavailable "python3-gi with gir1.2-atspi-2.0 is not installed"
fi

# The session's own folders, so that nothing of a user's settings is read or written.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache"
mkdir -m 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
unset SESSION_MANAGER AT_SPI_BUS_ADDRESS

# The X server writes its display number once it accepts clients.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1080x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 30 test -s "$work/display" || unavailable "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/dbus.log" &
pids+=($!)
wait_for 30 test -s "$work/bus" || unavailable "the D-Bus session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

"$bus_launcher" --launch-immediately >"$work/bus-launcher.log" 2>&1 &
pids+=($!)
a11y_bus() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}
wait_for 30 a11y_bus || unavailable "the accessibility bus did not start"
# Clients (Qt's bridge among them) send only while the bus says it is on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
address="$(a11y_bus | tr -d ' ')"

# Registered once the accessibility registry lists the client's window:activate listener.
registered() {
  dbus-send --bus="$address" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \
    org.a11y.atspi.Registry.GetRegisteredEvents | grep 'Window:Activate' >/dev/null
}

if [ "$client" = orca ]; then
  # Orca speaks through speech-dispatcher into a sound device that discards it.
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
  if [ -f /etc/speech-dispatcher/speechd.conf ]; then
    mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
    sed 's/^[# ]*AudioOutputMethod .*/AudioOutputMethod "alsa"/' /etc/speech-dispatcher/speechd.conf \
      >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
  fi
  # Orca from a launcher of our own: its debug log (the utterances among it)
  # is written line by line, so that the program can follow what Orca says;
  # and without stock Orca's check for other Orcas of the same user, which
  # would refuse to start beside another user's session on the machine.
  export MERVO_AT_ORCA_LOG="$work/orca.log"
  "$python" - "$MERVO_AT_ORCA_LOG" >"$work/orca.out" 2>&1 <<'LAUNCHER' &
import sys
log_path = sys.argv[1]
sys.argv = ["orca"]
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log_path, "w", buffering=1)
from orca import orca
manager = orca.getSettingsManager()
manager.activate(None, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
LAUNCHER
  pids+=($!)
  export MERVO_AT_CLIENT_PID=$!
  wait_for 60 registered || unavailable "Orca did not register: $(tail -3 "$work/orca.out")"
  # Ready once it has greeted.
  wait_for 30 grep -q "SPEECH OUTPUT: 'Screen reader on" "$MERVO_AT_ORCA_LOG" ||
    unavailable "Orca did not greet: $(tail -3 "$work/orca.out")"
else
  # The listener writes the marker names it reached to its report file (see at_listener.py).
  export MERVO_AT_LISTENER_REPORT="$work/listener.report"
  : >"$MERVO_AT_LISTENER_REPORT"
  coproc listener { exec "$python" "$here/at_listener.py" "$MERVO_AT_LISTENER_REPORT" 2>"$work/listener.log"; }
  pids+=("$listener_PID")
  export MERVO_AT_CLIENT_PID="$listener_PID"
  read -r -t 30 line <&"${listener[0]}" || true
  [ "${line:-}" = ready ] || unavailable "the listener did not start: ${line:-}"
  wait_for 30 registered || unavailable "the listener did not register: $(tail -3 "$work/listener.log")"
fi

export MERVO_AT_CLIENT="$client"
status=0
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
