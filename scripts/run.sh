#!/usr/bin/env bash
# Installs what is missing, builds, and shows how to use the vault core from
# the command line on the default vault ("Quorvane" in your documents folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}
"$build/quorvane-cli" --help
echo
echo "Default vault: $("$build/quorvane-cli" get_vault_path)"
echo "Files in it:   $("$build/quorvane-cli" list_files)"
