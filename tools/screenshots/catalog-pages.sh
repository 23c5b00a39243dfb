#!/usr/bin/env bash
# The catalog pages with the demo catalog, driven with the mouse as a user would, on a
# virtual display against the simulated tablet: a picture of the firmware, software and
# game catalogs and of the promotion page, of a page whose server is down and of its
# retry; then a firmware item is queued (the window switches to the download page) and
# a software item downloads and is installed from the download page. Checks what the
# user was promised: the tasks are in download.db, the software package arrived whole
# and is installed on the simulated tablet. Screenshots go into OUT_DIR/catalog.
# Usage: tools/screenshots/catalog-pages.sh [OUT_DIR]   (default build/screenshots)
# Needs a build (build/bin/slabkit, slabkit-grab, slabkit-mkfirmware, simulator/adb),
# xvfb, xdotool, nginx and sqlite3.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out/catalog"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$out"
fi

work="$(mktemp -d)"
catalog=""
cleanup() {
  kill "${pid:-0}" 2>/dev/null || true
  wait "${pid:-0}" 2>/dev/null || true
  if [ -n "$catalog" ]; then bash "$root/tools/demo-catalog/serve.sh" stop "$catalog"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program/simulator" "$work/runtime" "$work/documents"
chmod 700 "$work/runtime"
cp "$bin/slabkit" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
bash "$root/tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null

export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents"
catalog="$(bash "$root/tools/demo-catalog/serve.sh" start "$work/tablet" "$bin")"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
"$work/program/slabkit" 2>"${SLABKIT_SCREENSHOT_LOG:-/dev/null}" &
pid=$!

shot() { "$bin/slabkit-grab" "$out/catalog/$1.png"; echo "$out/catalog/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.8}"; }
# The main window fills the screen. Navigation items (centres) and the first two
# "下载" buttons of a catalog list.
nav_rom=(439 61); nav_soft=(512 61); nav_game=(584 61); nav_shop=(797 61)
first_item=(777 197); retry=(426 367)

sleep 6                       # the tablet is found (3 s debounce, then the check)
click "${nav_rom[@]}" 6       # the first load starts the browser engine
shot 1-firmware
click "${nav_soft[@]}" 4
shot 2-software
click "${nav_shop[@]}" 4
shot 3-promotion

# The server is down when the game catalog is first shown: a message and the retry
# link instead of the loading text. Once it is up again, the link loads the page.
kill "$(cat "$catalog/nginx.pid")"
for _ in $(seq 50); do [ -f "$catalog/nginx.pid" ] || break; sleep 0.1; done
click "${nav_game[@]}" 4
shot 4-games-cannot-load
/usr/sbin/nginx -p "$catalog" -e "$catalog/error.log" -c "$catalog/nginx.conf"
click "${retry[@]}" 4
shot 5-games

# Queue the first firmware: the window switches to the download page.
click "${nav_rom[@]}" 1
click "${first_item[@]}" 2
shot 6-firmware-queued
# A software package downloads, and is installed from the download page on the tablet.
click "${nav_soft[@]}" 1
click "${first_item[@]}" 4
shot 7-software-queued
click 80 $((106 + 30 * 2 + 15)) 1   # the download page's "软件" category
shot 8-software-downloaded
click 671 $((106 + 24)) 3           # the install button of its first row
shot 9-software-installed
click $((126 + 540)) $((94 + 371)) 1  # close the installer ("完成")

db="$work/program/download.db"
tasks="$(sqlite3 "$db" 'SELECT ID, Category, LocalFile FROM Task ORDER BY ID;')"
echo "$tasks"
grep -q '^1000101|1|ROM/1-101_T9-firmware-1.0.4.zip' <<<"$tasks"
grep -q '^2000201|2|APK/2-201_com.qingchuan.reader.apk' <<<"$tasks"
cmp "$catalog/files/apk/com.qingchuan.reader.apk" \
  "$work/documents/Tovix/APK/2-201_com.qingchuan.reader.apk"
echo "the software package arrived whole"
installed=""
for f in "$work/tablet/root/data/app/"*; do
  if cmp -s "$f" "$catalog/files/apk/com.qingchuan.reader.apk"; then installed="$f"; fi
done
[ -n "$installed" ]
echo "and is installed on the tablet as ${installed#"$work/tablet/root"}"
