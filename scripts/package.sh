#!/usr/bin/env bash
# Installs what is missing, builds the page and the programs (scripts/build.sh),
# then the Debian package with CPack. Prints the package's path, its size and
# its installed size.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
build=${BUILD_DIR:-build}
scripts/install-deps.sh
source scripts/env.sh  # a Node that install-deps just fetched
scripts/build.sh
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -nE 's/^project\(quorvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
deb="$build/quorvane_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { echo "cpack did not write $deb" >&2; exit 1; }
size=$(stat -c %s "$deb")
installed_kib=$(dpkg-deb -f "$deb" Installed-Size)
echo "package: $deb"
echo "size: $size bytes ($((size / 1024)) KiB)"
echo "installed size: $installed_kib KiB"
