#!/usr/bin/env bash
# Runs a command on the current session bus with an unlocked gnome-keyring
# serving the Secret Service, its keyrings in a scratch folder, so the app's
# AI key is kept in a real keyring and the user's own is never touched.
# Without it a key lookup could wait on an unlock prompt no one answers.
# Usage (inside dbus-run-session): unlocked-keyring.sh COMMAND [ARGS...]
set -euo pipefail
(($#)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e-keyring-XXXXXX")
bus_call() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "$@" 2>/dev/null
}
mkdir -p "$scratch/data"
echo -n pw | XDG_DATA_HOME=$scratch/data gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 100); do
  bus_call org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true" && break
  sleep 0.1
done
if ! bus_call org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"; then
  echo "unlocked-keyring.sh: org.freedesktop.secrets did not appear on the session bus" >&2
  exit 1
fi
daemon=$(bus_call org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk '/uint32/ {print $2}')
status=0
"$@" || status=$?
[[ -n $daemon ]] && kill "$daemon" 2>/dev/null
rm -rf "$scratch"
exit $status
