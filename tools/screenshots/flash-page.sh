#!/usr/bin/env bash
# Drives the flash page with the mouse and keyboard, as a user would, against the
# simulated tablet (in its loader) on a virtual display: picks a ZIP package through the
# page's file dialog, presses start, watches the progress, and saves a screenshot of
# each view (choose, chosen, progress, finished) into OUT_DIR/flash. Then checks what
# the user was promised: the simulated storage holds exactly the image's partitions and
# parameter copies, the tablet was restarted, and the flash log has the record.
# Usage: tools/screenshots/flash-page.sh [OUT_DIR]   (default build/screenshots)
# Needs a build (build/bin/slabkit, slabkit-grab, slabkit-mkfirmware), xvfb, xdotool, zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out/flash"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$out"
fi

work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/program/simulator" "$work/runtime" "$work/documents/Tovix/ROM" "$work/tmp"
chmod 700 "$work/runtime"
cp "$bin/slabkit" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
bash "$root/tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null
echo loader > "$work/tablet/mode"
# The loader takes 1.5 ms per 16 KiB, so the progress view stays up for a few seconds.
printf 'format_polls=2\nlatency_us=1500\n' > "$work/tablet/usb"

# The user's package, in the firmware folder the dialog opens on.
"$bin/slabkit-mkfirmware" --seed 11 --system-size $((40 * 1024 * 1024)) "$work/update.img" >/dev/null
(cd "$work" && zip -q -0 "documents/Tovix/ROM/平板固件.zip" update.img)

export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents" TMPDIR="$work/tmp"
"$work/program/slabkit" 2>"${SLABKIT_SCREENSHOT_LOG:-/dev/null}" &
pid=$!

shot() { "$bin/slabkit-grab" "$out/flash/$1.png"; echo "$out/flash/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.6}"; }

# The main window fills the screen; the flash page starts at y = 106.
nav_flash=(367 61)        # navigation item "一键刷机"
browse=(607 253)          # "浏览"
start=(426 378)           # "开始刷机"

sleep 5                   # the tablet is found in its loader (3 s debounce, then the check)
click "${nav_flash[@]}"
shot 1-choose
click "${browse[@]}" 1.5
# The file dialog opens on the firmware folder; the keyboard follows the pointer.
xdotool mousemove 426 300
xdotool key ctrl+a
xdotool type --delay 20 "平板固件.zip"
xdotool key Return
sleep 1
click 760 420              # an empty spot: closes what the dialog's completer left open
shot 2-chosen
click "${start[@]}" 5     # unpacking, the loader's answer, the 2 s pause, the format
shot 3-progress
for _ in $(seq 60); do    # until the tablet has been told to restart
  grep -q RESET "$work/tablet/loader.log" 2>/dev/null && break
  sleep 1
done
sleep 1
shot 4-finished

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# ---- What the user was promised ----
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "NOT OK: $1"; failed=1; fi; }
check "the storage holds the image's partitions and parameter copies" \
  'python3 "$root/tools/screenshots/expect_flashed.py" "$work/update.img" "$work/tablet/storage.img"'
check "the tablet was told to restart and left its loader" 'grep -qx normal "$work/tablet/mode"'
check "the flash log has the record" 'grep -q "result: succeeded" "$work/program/flash.log"'
check "no unpacked image left behind" '[ -z "$(ls -A "$TMPDIR")" ]'
exit "$failed"
