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

# Inside the session: an unlocked keyring, then the command.
status=0
timeout --kill-after=10 "${QUORVANE_KEYRING_TIMEOUT:-300}" \
  dbus-run-session -- "$(dirname "$0")/../tools/unlocked-keyring.sh" "$@" || status=$?
exit $status
