#!/usr/bin/env bash
# Builds the Debian package build/package/slabkit_VERSION_ARCH.deb from the build in
# build/ (the same binaries `cmake --install` installs; see docs/packaging.md).
# Install it with: sudo apt install ./build/package/slabkit_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
rm -f build/package/slabkit_*.deb
(cd build && cpack -G DEB)
ls build/package/slabkit_*.deb
