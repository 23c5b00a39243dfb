#!/usr/bin/env bash
# Sets up, builds and runs Slabkit. With no tablet attached (no adb device, no loader
# on USB) it runs against the bundled tablet simulator and the demo catalog.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# slabkit: links clicked in a browser start this build (or reach the running one).
build/bin/slabkit --register-handler >/dev/null 2>&1 || echo "Could not register the slabkit: link handler." >&2
exec bash scripts/launch.sh "$@"
