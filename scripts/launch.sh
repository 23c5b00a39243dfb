#!/usr/bin/env bash
# Runs the built program; points it at a demo simulator state when no tablet is attached.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
if [ -z "${SLABKIT_SIMULATOR:-}" ] && ! adb devices 2>/dev/null | tail -n +2 | grep -q 'device$'; then
  if [ -x tools/simulator/make-demo-state.sh ]; then
    export SLABKIT_SIMULATOR="${XDG_RUNTIME_DIR:-/tmp}/slabkit-demo-tablet"
    bash tools/simulator/make-demo-state.sh "$SLABKIT_SIMULATOR" >/dev/null
    echo "No tablet attached: using the simulated tablet in $SLABKIT_SIMULATOR"
  fi
fi
if [ -x "$bin/slabkit" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$bin/slabkit" "$@"
fi
"$bin/slabkit-cli" version
exec "$bin/slabkit-cli" info
