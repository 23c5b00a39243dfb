#!/usr/bin/env bash
# Drives the download manager page with the mouse, as a user would, on a virtual
# display against a local web server, and saves screenshots of the page with tasks in
# every state into OUT_DIR/downloads: downloading (speed, time left, percentage),
# paused by its button, stopped by a local error, downloaded by another program,
# finished under each category, a finished file that was deleted, and the page after
# the program was restarted. Then checks what the user was promised: the paused task
# resumed with a ranged request, a deleted task left its file, the finished files are
# whole, and after the restart the finished tasks are under their categories and the
# unfinished ones paused.
# Usage: tools/screenshots/download-page.sh [OUT_DIR]   (default build/screenshots)
# Needs a build (build/bin/slabkit, slabkit-queue-downloads, slabkit-cli, slabkit-grab,
# simulator/adb), xvfb, xdotool and nginx.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out/downloads"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$out"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program/simulator" "$work/runtime" "$work/documents" "$work/www/slow" "$work/logs"
chmod 700 "$work/runtime"
chmod 755 "$work" "$work/www" "$work/www/slow"  # nginx workers read as another user
cp "$bin/slabkit" "$bin/slabkit-queue-downloads" "$bin/slabkit-cli" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
bash "$root/tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null

# The files: quick ones that finish at once, slow ones (limited rate) that keep going.
printf 'PK\003\004' > "$work/www/rk3066-4.1.zip"; head -c 3000000 /dev/urandom >> "$work/www/rk3066-4.1.zip"
printf 'PK\003\004' > "$work/www/reader.apk"; head -c 800000 /dev/urandom >> "$work/www/reader.apk"
printf 'PK\003\004' > "$work/www/notes.apk"; head -c 500000 /dev/urandom >> "$work/www/notes.apk"
printf 'PK\003\004' > "$work/www/chess.apk"; head -c 1200000 /dev/urandom >> "$work/www/chess.apk"
printf 'PK\003\004' > "$work/www/blocked.apk"; head -c 200000 /dev/urandom >> "$work/www/blocked.apk"
for name in movie.apk maps.apk racing.apk; do head -c 40000000 /dev/urandom > "$work/www/slow/$name"; done
chmod 644 "$work/www/"*.* "$work/www/slow/"*

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  log_format ranges '\$request_uri "\$http_range" \$status';
  access_log $work/logs/access.log ranges;
  client_body_temp_path $work/logs;
  proxy_temp_path $work/logs;
  fastcgi_temp_path $work/logs;
  uwsgi_temp_path $work/logs;
  scgi_temp_path $work/logs;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /slow/ { limit_rate 150k; }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/notes.apk" && break; sleep 0.1; done
url() { echo "http://127.0.0.1:$port/$1"; }

export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents"
tovix="$work/documents/Tovix"
log="${SLABKIT_SCREENSHOT_LOG:-/dev/null}"

# Another program downloads a game into the same store before the window starts.
"$work/program/slabkit-cli" download "$(url slow/racing.apk)" --category 3 --id 9 \
  --title "极品飞车(另一个程序)" >/dev/null 2>>"$log" &
cli=$!
pids+=($cli)
sleep 1
# A folder where the blocked package's file must go: its final rename fails.
mkdir -p "$tovix/APK/2-6_blocked.apk"

"$work/program/slabkit-queue-downloads" \
  2 1 "高清播放器" "$(url slow/movie.apk)" \
  2 2 "离线地图" "$(url slow/maps.apk)" \
  1 3 "RK3066 固件 4.1.1" "$(url rk3066-4.1.zip)" \
  2 4 "阅读器" "$(url reader.apk)" \
  2 5 "便签" "$(url notes.apk)" \
  2 6 "无法保存的应用" "$(url blocked.apk)" \
  3 7 "中国象棋" "$(url chess.apk)" 2>>"$log" &
window=$!
pids+=($window)

shot() { "$bin/slabkit-grab" "$out/downloads/$1.png"; echo "$out/downloads/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.8}"; }
# The window fills the screen. The task list starts at x 166, y 106; rows are 50 high
# and 685 wide; the side rows are 30 high from y 106.
row_y() { echo $((106 + 50 * $1 + 24)); }
side() { click 80 $((106 + 30 * $1 + 15)) "${2:-0.8}"; }
startstop_x=794; delete_x=824; install_x=671

sleep 4   # the quick ones finish; the slow ones show their speed
# The downloading rows, in list order: the other program's game (loaded from the
# store), the player, the maps, and the blocked package (stopped by its rename).
click $startstop_x "$(row_y 2)" 2          # pause the maps
shot 1-downloading
click $startstop_x "$(row_y 2)" 2          # resume: a ranged request
click $startstop_x "$(row_y 2)" 1          # and pause again
shot 2-paused
xdotool mousemove $delete_x "$(row_y 3)"; sleep 0.5
shot 3-delete-hover
click $delete_x "$(row_y 3)" 1             # delete the blocked one ...
shot 4-delete-question
xdotool key alt+y; sleep 1                 # ... and answer yes
shot 5-deleted

side 1; shot 6-firmware
xdotool mousemove $install_x "$(row_y 0)"; sleep 0.5
shot 7-firmware-install-hover
rm -f "$tovix/APK/2-5_notes.apk"           # the user removes a finished file
side 2 1.5; shot 8-software
side 3; shot 9-games
side 2
click $install_x "$(row_y 0)" 3            # install the reader on the simulated tablet
shot 12-install-package
click $((126 + 540)) $((94 + 371)) 1       # close the installer ("完成")

# Restart: close with the window's button, then start the program itself.
click 832 12 2
kill "$cli" 2>/dev/null || true; wait "$cli" 2>/dev/null || true
"$work/program/slabkit" 2>>"$log" &
pids+=($!)
sleep 3
click 655 63 1                             # "我的管理"
shot 10-after-restart-downloading
side 2; shot 11-after-restart-software

# ---- What the user was promised ----
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "NOT OK: $1"; failed=1; fi; }
db="$work/program/download.db"
status() { sqlite3 "$db" "select DownLoadStatus from Task where ID=$1"; }
check "the paused download resumed with a ranged request" \
  'grep -q "^/slow/maps.apk \"bytes=[1-9][0-9]*-\" 206" "$work/logs/access.log"'
check "the deleted task is gone and its bytes stay" \
  '[ -z "$(sqlite3 "$db" "select ID from Task where ID=2000006")" ] && [ -s "$tovix/APK/2-6_blocked.apk.td" ]'
check "the firmware is whole" 'cmp -s "$work/www/rk3066-4.1.zip" "$tovix/ROM/1-3_rk3066-4.1.zip"'
check "the packages are whole" 'cmp -s "$work/www/reader.apk" "$tovix/APK/2-4_reader.apk" && cmp -s "$work/www/chess.apk" "$tovix/APK/3-7_chess.apk"'
installed=0
for f in "$work/tablet/root/data/app/"*; do cmp -s "$f" "$work/www/reader.apk" && installed=1; done
check "the reader was installed on the tablet" '[ $installed = 1 ]'
check "finished tasks are stored as finished" '[ "$(status 1000003)" = 2 ] && [ "$(status 2000004)" = 2 ] && [ "$(status 3000007)" = 2 ]'
check "unfinished tasks are stored as not running" '[ "$(status 2000001)" = 0 ] && [ "$(status 2000002)" = 0 ]'
exit $failed
