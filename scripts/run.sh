#!/usr/bin/env bash
# Sets up, builds and runs Slabkit. With no tablet attached (no adb device, no loader
# on USB) it runs against the bundled tablet simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec bash scripts/launch.sh "$@"
