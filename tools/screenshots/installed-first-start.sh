#!/usr/bin/env bash
# The installed program's first start, as a new user sees it: runs PREFIX/bin/slabkit
# (default /usr, the Debian package) on a virtual display with a fresh home folder and a
# simulated tablet that is on USB but may not be opened yet. Screenshots: the
# explanation the driver step shows, then the tablet connected after the re-check link
# is clicked with the mouse. Lists the files the program left in the home folder.
# Usage: tools/screenshots/installed-first-start.sh [PREFIX [OUT_DIR]]
# Needs the installed program, a build (build/bin/slabkit-grab), xvfb and xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${1:-/usr}"
out="${2:-$root/build/screenshots/installed}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$prefix" "$out"
fi

work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
bash "$prefix/share/slabkit/simulator/make-demo-state.sh" "$work/tablet" >/dev/null
echo noaccess > "$work/tablet/mode"   # on USB, but this user may not open it yet

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR HOME="$home" \
  XDG_RUNTIME_DIR="$work/runtime" SLABKIT_SIMULATOR="$work/tablet" SLABKIT_TRACE=1 \
  "$prefix/bin/slabkit" 2>"$out/trace.txt" &
pid=$!

shot() { sleep "$1"; "$root/build/bin/slabkit-grab" "$out/$2.png"; echo "$out/$2.png"; }
shot 6 1-access-missing
echo normal > "$work/tablet/mode"     # plugged in again: now it may be opened
# The re-check link of the status bar (the window fills the virtual screen).
xdotool mousemove 130 573 click 1
shot 6 2-connected

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
(cd "$home" && find . -type f | sort) > "$out/home-files.txt"
echo "files in the new user's home:"
cat "$out/home-files.txt"
