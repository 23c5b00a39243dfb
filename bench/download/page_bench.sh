#!/usr/bin/env bash
# The download page's costs and a download started from the window against
# slabkit-cli, both fetching the same file from a local nginx in the same run.
#
#   bash bench/download/page_bench.sh [BUILD_DIR] [RUNS] [MIB]   (default: build, 3, 1024)
#
# Prints: loading and showing a category of 2000 stored tasks (aim < 50 ms), the cost
# of one engine event with 8 downloads running and the rows it repaints (aim 1), and
# the ratio of the window's download time to slabkit-cli's (aim <= 1.05; medians of
# RUNS alternating runs). The window is timed from queueing to its finished row; the
# command line as a whole process, which also counts its start-up (a few ms), so the
# whole window process (Qt and window start-up included) is printed beside it.
# Needs nginx (scripts/install-deps.sh). Uses MIB x 2 of temporary disk space.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
runs="${2:-3}"
mib="${3:-1024}"
cmake --build "$build" --target download_page_bench slabkit-cli >/dev/null
bench="$build/bin/download_page_bench"
cli="$build/bin/slabkit-cli"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d "${TMPDIR:-/tmp}/slabkit-page-bench.XXXXXX")"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the page with 2000 stored tasks"
"$bench" page "$work/page" 2000 2>/dev/null

mkdir -p "$work/www" "$work/logs"
chmod 755 "$work" "$work/www"
head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/www/big.apk"
chmod 644 "$work/www/big.apk"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/logs;
  proxy_temp_path $work/logs;
  fastcgi_temp_path $work/logs;
  uwsgi_temp_path $work/logs;
  scgi_temp_path $work/logs;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/big.apk" && break; sleep 0.1; done
url="http://127.0.0.1:$port/big.apk"

now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
window_s=(); window_whole=(); cli_s=(); window_cpu=(); cli_cpu=()
# CPU seconds (user + system) of a command, into $work/cpu.txt.
cpu() { /usr/bin/time -f "%U %S" -o "$work/time.txt" "$@"; awk '{ printf "%.2f", $1 + $2 }' "$work/time.txt" > "$work/cpu.txt"; }
echo "== one ${mib} MiB file, $runs runs each, alternating"
for run in $(seq "$runs"); do
  rm -rf "$work/cli" "$work/window"
  start=$(now)
  cpu "$cli" download "$url" --category 2 --id 1 --db "$work/cli/download.db" --dir "$work/cli/documents/Tovix/" >/dev/null 2>&1
  end=$(now)
  cli_cpu+=("$(cat "$work/cpu.txt")")
  cli_s+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  cmp -s "$work/cli/documents/Tovix/APK/2-1_big.apk" "$work/www/big.apk" || { echo "slabkit-cli download differs" >&2; exit 1; }
  rm -rf "$work/cli"

  start=$(now)
  cpu "$bench" download "$work/window" "$url" 2>/dev/null > "$work/window.txt"
  end=$(now)
  window_cpu+=("$(cat "$work/cpu.txt")")
  window_s+=("$(awk '/^download_s/ { print $2 }' "$work/window.txt")")
  window_whole+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  cmp -s "$(awk '/^file/ { print $2 }' "$work/window.txt")" "$work/www/big.apk" || { echo "window download differs" >&2; exit 1; }
  echo "run $run: slabkit-cli ${cli_s[-1]}s (cpu ${cli_cpu[-1]}s), window ${window_s[-1]}s (whole process ${window_whole[-1]}s, cpu ${window_cpu[-1]}s)"
done
c=$(printf '%s\n' "${cli_s[@]}" | median)
w=$(printf '%s\n' "${window_s[@]}" | median)
ww=$(printf '%s\n' "${window_whole[@]}" | median)
cc=$(printf '%s\n' "${cli_cpu[@]}" | median)
wc=$(printf '%s\n' "${window_cpu[@]}" | median)
awk -v c="$c" -v w="$w" -v ww="$ww" -v cc="$cc" -v wc="$wc" 'BEGIN {
  printf "window download / slabkit-cli download = %.3f (%.3fs / %.3fs; aim <= 1.05)\n", w / c, w, c
  printf "whole window process / slabkit-cli     = %.3f (%.3fs / %.3fs)\n", ww / c, ww, c
  printf "cpu seconds: window %.2f, slabkit-cli %.2f\n", wc, cc
}'
