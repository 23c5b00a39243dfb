#!/usr/bin/env bash
# Drives the file manager window with the mouse and keyboard on a virtual display,
# against the simulated tablet, as a user would, and saves screenshots on the way:
#   tools/screenshots/file-manager.sh [OUT_DIR]   (default build/screenshots/file-manager)
# The tools tile opens the window; the user goes to /mnt/sdcard by the "存储卡" quick
# link, imports a file through the open dialog and another by dropping it from a
# desktop window onto the list, renames one in place to a name holding a quote, "$()"
# and ";", exports it and deletes it; then does the same in /system/app (where "设置权限"
# is offered) with the permissions set on the way, and opens an empty folder.
# Afterwards the tablet's shell log must show only the program's own commands, every
# name arriving whole. Needs a build (slabkit, slabkit-grab, slabkit-drag-source, the
# fake adb), xvfb and xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots/file-manager}"
bin="$root/build/bin"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$out"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program/simulator" "$work/runtime" "$work/pc" "$work/export"
chmod 700 "$work/runtime"
cd "$work"
cp "$bin/slabkit" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
tablet="$work/tablet"
bash "$root/tools/simulator/make-demo-state.sh" "$tablet" >/dev/null
mkdir -p "$tablet/root/mnt/sdcard/Backups"   # an empty folder to open
printf 'taken with the camera\n' > "$work/pc/photo.jpg"
printf 'dropped from the desktop\n' > "$work/pc/dropped.txt"
printf 'PK\003\004tool\n' > "$work/pc/Tool.apk"
card="$tablet/root/mnt/sdcard"
apps="$tablet/root/system/app"
odd="it's \$(touch x);y"   # the name typed in place (an extension follows)

export SLABKIT_SIMULATOR="$tablet" XDG_RUNTIME_DIR="$work/runtime" XDG_DOCUMENTS_DIR="$work/docs"
"$work/program/slabkit" 2>"${SLABKIT_SCREENSHOT_LOG:-/dev/null}" &
pids+=($!)

fail() {
  "$bin/slabkit-grab" "$out/failure.png" >/dev/null 2>&1 || true
  echo "file-manager.sh: $* (screen: $out/failure.png)" >&2
  exit 1
}
# Waits (at most 20 s) until the command succeeds.
until_true() {
  local i
  for i in $(seq 200); do "$@" >/dev/null && return 0; sleep 0.1; done
  fail "timed out waiting for: $*"
}
# How many adb calls so far held all the given JSON words (e.g. '"ls"' '"/mnt/sdcard"').
adb_calls() {
  local pattern=""
  for word in "$@"; do pattern="$pattern.*$word"; done
  grep -c -- "$pattern" "$tablet/adb.log" || true
}
more_calls() { test "$(adb_calls "${marked[@]}")" -gt "$before"; }
# mark WORDS...: notes how many adb calls hold the words; settle: after an action,
# waits until one more has come (and its answer has reached the window).
mark() { marked=("$@"); before=$(adb_calls "$@"); }
settle() { until_true more_calls; sleep 0.5; }
# A picture of the file manager window.
shot() { "$bin/slabkit-grab" "$out/$1.png" "$fx" "$fy" 896 603 >/dev/null 2>&1; echo "$out/$1.png"; }

# Window-relative clicks on the file manager.
click() { xdotool mousemove $((fx + $1)) $((fy + $2)) click 1; sleep 0.3; }
# A row of the file list (first a click on the list's empty part, so that a click on a
# row that is already selected does not start editing its name).
row() { click 330 395; click 330 $((122 + 22 * $1)); }
last_row() { row 0; xdotool key End; sleep 0.3; }
type_in_dialog() {   # types a path into the dialog that has the focus and accepts it
  sleep 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 0.5
}
rename_to() {
  xdotool key F2
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 -- "$1"
  xdotool key Return
}

# The main window, its tools page and tile 4.
until_true xdotool search --name '^晴川宝盒$'
main=$(xdotool search --name '^晴川宝盒$' | head -1)
# The device check has found the tablet and read its properties; from here on the
# tablet's shell log holds the file manager's commands only.
until_true grep -q '"/proc/version"' "$tablet/adb.log"
sleep 1
: > "$tablet/shell.log"
eval "$(xdotool getwindowgeometry --shell "$main")"
mx=$X my=$Y
xdotool mousemove $((mx + 725)) $((my + 61)) click 1      # 平板工具
sleep 0.5
mark '"ls"' '"/mnt/sdcard"'  # 文件管理
xdotool mousemove $((mx + 425)) $((my + 282)) click 1
settle
manager=$(xdotool search --name '^文件管理$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$manager")"
fx=$X fy=$Y
echo "file manager at $fx,$fy (window $manager)" >&2
shot 01-opened

# To /system by its link and back to the card by "存储卡".
mark '"ls"' '"/system"'
click 675 60
settle
mark '"ls"' '"/mnt/sdcard"'
click 860 60
settle

# Import through the dialog.
click 291 515                                            # 导入
type_in_dialog "$work/pc/photo.jpg"
shot 02-upload-panel
mark '"ls"' '"/mnt/sdcard"'          # 开始导入
click 580 426
settle
test -f "$card/photo.jpg" || fail "photo.jpg was not imported"

# Import by dropping a file from a desktop window onto the list.
"$bin/slabkit-drag-source" "$work/pc/dropped.txt" 1080 730 &
source_pid=$!
pids+=($source_pid)
until_true xdotool search --name '^drag-source$'
xdotool mousemove 1150 750 mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((1150 - step * (1150 - fx - 560) / 8)) $((750 - step * (750 - fy - 300) / 8))
  sleep 0.1
done
xdotool mouseup 1
sleep 1
kill "$source_pid"
mark '"ls"' '"/mnt/sdcard"'          # 开始导入
click 580 426
settle
test -f "$card/dropped.txt" || fail "dropped.txt was not imported"

# Rename photo.jpg (the last row) in place; the new name sorts last again.
last_row
mark '"mv"'
rename_to "$odd.jpg"
settle
test -f "$card/$odd.jpg" || fail "the rename did not arrive whole"
last_row
shot 03-selection

# Export it into a PC folder, then delete it (the question's default is No: "y" says Yes).
click 382 515                                            # 导出
type_in_dialog "$work/export"
sleep 0.5
shot 04-export-panel
mark '"pull"'                         # 开始导出
click 580 426
settle
xdotool key Return                                       # 下载备份完成！
test -f "$work/export/$odd.jpg" || fail "the export is missing"
last_row
click 473 515                                            # 删除
sleep 0.5
mark '"rm"'
xdotool key y
settle
test ! -e "$card/$odd.jpg" || fail "the file was not deleted"

# /system/app by "应用程序": import an application, rename it, set its permissions.
mark '"ls"' '"/system/app"'
click 739 60
settle
click 291 515
type_in_dialog "$work/pc/Tool.apk"
mark '"ls"' '"/system/app"'
click 580 426
settle
row 0; xdotool key Down; sleep 0.3                      # Settings.apk, Tool.apk
mark '"mv"'
rename_to "$odd.apk"
settle
test -f "$apps/$odd.apk" || fail "the rename in /system/app did not arrive whole"
row 0
click 564 515                                            # 设置权限
click 370 298                                            # other: 可读 off
click 454 262                                            # group: 可写 on
shot 05-permissions
mark '"chmod"'                        # 保存设置
click 490 385
settle
mode=$(stat -c %a "$apps/$odd.apk")
[ "$mode" = 660 ] || fail "permissions are $mode, not 660"
row 0
click 382 515
type_in_dialog "$work/export"
mark '"pull"'
click 580 426
settle
xdotool key Return
test -f "$work/export/$odd.apk" || fail "the export from /system/app is missing"
row 0
click 473 515
sleep 0.5
mark '"rm"'
xdotool key y
settle
test ! -e "$apps/$odd.apk" || fail "the application was not deleted"

# An empty folder: the card's "Backups", the first row.
mark '"ls"' '"/mnt/sdcard"'
click 860 60
settle
row 0
mark '"ls"' '"/mnt/sdcard/Backups"'
xdotool key Return
settle
shot 06-empty-folder

# Nothing but the program's commands ran on the tablet, each name arriving as one word.
allowed='^\["(ls|busybox|rm|mv|chmod)",'
if grep -Ev "$allowed" "$tablet/shell.log"; then fail "unexpected commands on the tablet"; fi
test ! -e "$tablet/root/x" && test ! -e "$card/x" && test ! -e "$apps/x" ||
  fail "a name was run as a command"
echo "file commands as adb sent them to the tablet's shell:"
grep -E '"shell", "(mv|rm|chmod)"' "$tablet/adb.log" | sed 's/^/  /'
echo "what the tablet's shell ran:"
sed 's/^/  /' "$tablet/shell.log"
