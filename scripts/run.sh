#!/usr/bin/env bash
# Installs what is missing, builds everything (the page included) and starts
# Quorvane on its default vault ("Quorvane" in your documents folder).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/quorvane" "$@"
