#!/usr/bin/env bash
# Revives a bricked tablet from the window, with the mouse and keyboard, as a user would:
# the simulated tablet sits in mask ROM (its boot ROM, no loader) on a virtual display;
# the mask ROM page's link picks a ZIP package through the file dialog, "救砖" sends the
# package's own loader to the boot ROM and flashes the package. A screenshot of each step
# (the mask ROM page, the package chosen, the loader on its way, the flash, finished)
# goes into OUT_DIR/revive. Then checks what the user was promised: the boot ROM took
# both entries and the loader came up, the storage holds exactly the image's partitions
# and parameter copies, the tablet was restarted, and the flash log has the record.
# Usage: tools/screenshots/revive.sh [OUT_DIR]   (default build/screenshots)
# Needs a build (build/bin/slabkit, slabkit-grab, slabkit-mkfirmware), xvfb, xdotool, zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out/revive"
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
echo maskrom > "$work/tablet/mode"
# The loader takes 1.5 ms per 16 KiB, so the flash's progress stays up for a few seconds.
printf 'format_polls=2\nlatency_us=1500\n' > "$work/tablet/usb"

# The user's package, in the firmware folder the dialog opens on. Its loader file asks
# for 3 s after the USB loader entry, as vendors' files do: the revive's view stays up.
"$bin/slabkit-mkfirmware" --seed 13 --boot-delay 3000 --system-size $((30 * 1024 * 1024)) \
  "$work/update.img" >/dev/null
(cd "$work" && zip -q -0 "documents/Tovix/ROM/变砖平板固件.zip" update.img)

export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents" TMPDIR="$work/tmp"
"$work/program/slabkit" 2>"${SLABKIT_SCREENSHOT_LOG:-/dev/null}" &
pid=$!

shot() { "$bin/slabkit-grab" "$out/revive/$1.png"; echo "$out/revive/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.6}"; }

# The main window fills the screen; the pages start at y = 106.
choose=(440 400)          # mask ROM page: "选择其他固件包"
revive=(482 334)          # mask ROM page: "救砖"

sleep 6                   # the tablet is found in mask ROM (3 s debounce, then the check)
shot 1-maskrom
click "${choose[@]}" 1.5
# The file dialog opens on the firmware folder; the keyboard follows the pointer.
xdotool mousemove 426 300
xdotool key ctrl+a
xdotool type --delay 20 "变砖平板固件.zip"
xdotool key Return
sleep 1
click 760 300             # an empty spot: closes what the dialog's completer left open
shot 2-chosen
click "${revive[@]}" 2    # unpacking, the image's check, the 471 entry, then the 472's delay
shot 3-loader
for _ in $(seq 30); do    # until the loader came up and the flash writes
  grep -q WRITE_LBA "$work/tablet/loader.log" 2>/dev/null && break
  sleep 0.5
done
sleep 1
shot 4-flashing
for _ in $(seq 60); do    # until the tablet has been told to restart
  grep -q RESET "$work/tablet/loader.log" 2>/dev/null && break
  sleep 1
done
sleep 1
shot 5-finished

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# ---- What the user was promised ----
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "NOT OK: $1"; failed=1; fi; }
check "the boot ROM took both entries and started the loader" \
  '[ "$(cat "$work/tablet/bootrom.log")" = "$(printf "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 40960 CRC_OK\nLOADER_STARTED")" ]'
check "the storage holds the image's partitions and parameter copies" \
  'python3 "$root/tools/screenshots/expect_flashed.py" "$work/update.img" "$work/tablet/storage.img"'
check "the tablet was told to restart and left its loader" 'grep -qx normal "$work/tablet/mode"'
check "the flash log has the revive's record" \
  'grep -q "revive: " "$work/program/flash.log" && grep -q "result: succeeded" "$work/program/flash.log"'
check "no unpacked image left behind" '[ -z "$(ls -A "$TMPDIR")" ]'
exit "$failed"
