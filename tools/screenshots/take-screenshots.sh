#!/usr/bin/env bash
# Runs the window program against the simulated tablet on a virtual display and saves
# a screenshot of each device page: no tablet, checking, normal mode, loader mode;
# then pictures of every other page (OUT_DIR/pages, drawn offscreen).
# Usage: tools/screenshots/take-screenshots.sh [OUT_DIR]   (default build/screenshots)
# Needs a build (build/bin/slabkit, slabkit-grab, simulator/adb) and xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  # Re-run on a virtual screen exactly the size of the window.
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$out"
fi

work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
# A private program folder: its own set.ini, the fake adb, no driver installer.
mkdir -p "$work/program/simulator" "$work/runtime"
chmod 700 "$work/runtime"
cp "$bin/slabkit" "$bin/slabkit-page-gallery" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
bash "$root/tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null
echo absent > "$work/tablet/mode"

export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents"
"$work/program/slabkit" 2>"${SLABKIT_SCREENSHOT_LOG:-/dev/null}" &
pid=$!

# Each step waits past the 3 s debounce of device changes.
shot() { sleep "$1"; "$bin/slabkit-grab" "$out/$2.png"; echo "$out/$2.png"; }
shot 4 1-no-tablet
echo noaccess > "$work/tablet/mode"   # seen on USB, not reachable: checking
shot 6 2-checking
echo normal > "$work/tablet/mode"
shot 5 3-normal-mode
echo loader > "$work/tablet/mode"
shot 6 4-loader-mode

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
"$work/program/slabkit-page-gallery" "$out/pages" 2>/dev/null
echo "$out/pages/"
