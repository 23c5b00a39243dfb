#!/usr/bin/env bash
# Runs the built program. With no tablet attached it runs the demo: the simulated
# tablet and, for the window program, the demo catalog (tools/demo-catalog) on a
# private loopback nginx that stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
window=""
if [ -x "$bin/slabkit" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  window=1
fi
catalog=""
stop_catalog() {
  if [ -n "$catalog" ]; then bash tools/demo-catalog/serve.sh stop "$catalog" || true; fi
}
trap stop_catalog EXIT
if [ -z "${SLABKIT_SIMULATOR:-}" ] && ! adb devices 2>/dev/null | tail -n +2 | grep -q 'device$'; then
  if [ -x tools/simulator/make-demo-state.sh ]; then
    export SLABKIT_SIMULATOR="${XDG_RUNTIME_DIR:-/tmp}/slabkit-demo-tablet"
    bash tools/simulator/make-demo-state.sh "$SLABKIT_SIMULATOR" >/dev/null
    echo "No tablet attached: using the simulated tablet in $SLABKIT_SIMULATOR"
    if [ -n "$window" ]; then
      if catalog="$(bash tools/demo-catalog/serve.sh start "$SLABKIT_SIMULATOR" "$bin")"; then
        echo "Demo catalog: http://$(sed -n 's/^ToolHost=//p' "$SLABKIT_SIMULATOR/services.ini")/"
      else
        catalog=""
        echo "The demo catalog is not available; the catalog pages stay empty." >&2
      fi
    fi
  fi
fi
if [ -n "$window" ]; then
  # The catalog pages' browser engine refuses to run as root with its sandbox.
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  "$bin/slabkit" "$@"
  exit 0
fi
"$bin/slabkit-cli" version
"$bin/slabkit-cli" info
