#!/usr/bin/env bash
# Runs a command (a test binary) inside a private D-Bus session with an
# unlocked gnome-keyring serving the Secret Service, with HOME and XDG_*
# in a scratch folder, so the user's own keyring is never touched.
# Usage: with_keyring.sh COMMAND [ARGS...]
set -euo pipefail
(($#)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

# Inside the session: start the keyring unlocked, wait (bounded) for its
# name on the bus, run the command, then stop the daemon we started.
inner='
bus_call() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "$@" 2>/dev/null
}
echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 100); do
  bus_call org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true" && break
  sleep 0.1
done
if ! bus_call org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"; then
  echo "with_keyring.sh: org.freedesktop.secrets did not appear on the session bus" >&2
  exit 1
fi
daemon=$(bus_call org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "/uint32/ {print \$2}")
status=0
"$@" || status=$?
[[ -n $daemon ]] && kill "$daemon" 2>/dev/null
exit $status
'
status=0
timeout --kill-after=10 "${QUORVANE_KEYRING_TIMEOUT:-300}" \
  dbus-run-session -- bash -c "$inner" with_keyring "$@" || status=$?
exit $status
