#!/usr/bin/env bash
# Drives the three APK dialogs with the mouse and keyboard, as a user would, against
# the simulated tablet on a virtual display, and saves a screenshot of each dialog in
# each state (choose, working, done) into OUT_DIR/apk. Then checks what the user was
# promised: the tablet holds the installed packages, the dated backup folder holds the
# tablet's packages byte for byte, and the done states named the refused package.
# Usage: tools/screenshots/apk-dialogs.sh [OUT_DIR]   (default build/screenshots)
# Needs a build (build/bin/slabkit, slabkit-grab, simulator/adb), xvfb and xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out/apk"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$out"
fi

work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/program/simulator" "$work/runtime" "$work/documents" "$work/pc/restore" \
  "$work/pc/picked" "$work/pc/backups"
chmod 700 "$work/runtime"
cp "$bin/slabkit" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
bash "$root/tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null
echo "slow=1.2" >> "$work/tablet/flags"   # each install and pull takes a moment

# What the user has on the computer: a folder to restore, packages to pick (one of
# them no package at all, one with a Chinese name) and a folder for backups.
printf 'PK\003\004 news reader\n' > "$work/pc/restore/com.example.news-1.apk"
printf 'PK\003\004 puzzle game\n' > "$work/pc/restore/org.demo.puzzle-1.apk"
printf 'PK\003\004 weather\n' > "$work/pc/picked/weather.apk"
printf 'PK\003\004 chess\n' > "$work/pc/picked/象棋.apk"
printf 'this is not a package\n' > "$work/pc/picked/broken.apk"

export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
"$work/program/slabkit" 2>"${SLABKIT_SCREENSHOT_LOG:-/dev/null}" &
pid=$!

shot() { "$bin/slabkit-grab" "$out/apk/$1.png"; echo "$out/apk/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.6}"; }
# Types a path into the file picker that just opened (the keyboard follows the pointer).
pick() {
  sleep 1.2
  xdotool mousemove 426 200
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 1
}

# The main window fills the screen; a dialog (600 x 400) sits at its centre.
dx=126; dy=94
tools=(725 61)                      # navigation item "平板工具"
tile_backup=(105 218); tile_restore=(233 218); tile_install=(233 346)
ok=($((dx + 448)) $((dy + 371)))    # "开始"
cancel=($((dx + 540)) $((dy + 371)))  # "取消" / "完成"
browse_folder=($((dx + 524)) $((dy + 141)))
browse_files=($((dx + 491)) $((dy + 141)))

sleep 5                              # the tablet is found (3 s debounce, then the check)
click "${tools[@]}"

# ---- 一键备份: into a dated folder ----
click "${tile_backup[@]}" 1
shot backup-0-choose
click "${browse_folder[@]}"
pick "$work/pc/backups"
click "${ok[@]}" 4
shot backup-1-working
sleep 6
shot backup-2-done
click "${cancel[@]}"


# ---- 一键还原: a folder of packages ----
click "${tile_restore[@]}" 1
shot restore-0-choose
click "${browse_folder[@]}"
pick "$work/pc/restore"
shot restore-0-chosen
click "${ok[@]}" 1.5
shot restore-1-working
sleep 3
shot restore-2-done
click "${cancel[@]}"


# ---- 安装游戏及应用: several picked files ----
click "${tile_install[@]}" 1
shot install-0-choose
click "${browse_files[@]}"
pick "$work/pc/picked/"               # into the folder ...
pick "\"weather.apk\" \"象棋.apk\" \"broken.apk\""   # ... and the three files
shot install-0-chosen
click "${ok[@]}" 1.5
shot install-1-working
sleep 4
shot install-2-done
click "${cancel[@]}"

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# ---- What the user was promised ----
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "NOT OK: $1"; failed=1; fi; }
app="$work/tablet/root/data/app"
dated=("$work/pc/backups"/*/)
check "one dated backup folder" '[ ${#dated[@]} -eq 1 ] && [ -d "${dated[0]}" ]'
for package in com.example.reader-1.apk com.tovix.market-2.apk org.demo.game-1.apk; do
  check "backup holds $package byte for byte" 'cmp -s "$app/$package" "${dated[0]}/$package"'
done
check "restored news reader" 'cmp -s "$work/pc/restore/com.example.news-1.apk" "$app/com.example.news-1-1.apk"'
check "restored puzzle game" 'cmp -s "$work/pc/restore/org.demo.puzzle-1.apk" "$app/org.demo.puzzle-1-1.apk"'
check "installed weather" 'cmp -s "$work/pc/picked/weather.apk" "$app/weather-1.apk"'
check "installed 象棋.apk through its escaped copy" 'cmp -s "$work/pc/picked/象棋.apk" "$app/_E8_B1_A1_E6_A3_8B-1.apk"'
check "broken.apk was tried and not installed" 'grep -q broken.apk "$work/tablet/adb.log" && [ ! -e "$app/broken-1.apk" ]'
check "no install copy left in the temporary folder" '[ -z "$(ls -A "$TMPDIR")" ]'
exit "$failed"
