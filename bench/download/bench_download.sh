#!/usr/bin/env bash
# Download throughput and memory of slabkit-cli against curl, both fetching from a
# local nginx in the same run. Prints the ratios (slabkit / curl; 1.0 or less is as
# fast as curl or faster) and slabkit-cli's peak RSS.
#
#   bash bench/download/bench_download.sh [build/bin/slabkit-cli] [runs]
#
# Needs nginx and GNU time (scripts/install-deps.sh installs them). Uses about 4 GiB
# of temporary disk space. Not run by CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cli="${1:-$here/../../build/bin/slabkit-cli}"
runs="${2:-3}"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$cli" ] || { echo "slabkit-cli not found at $cli (build it first)" >&2; exit 2; }
[ -x "$nginx_bin" ] || { echo "nginx not installed (scripts/install-deps.sh)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time not installed (scripts/install-deps.sh)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/slabkit-bench.XXXXXX")"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/logs" "$work/out"
chmod 755 "$work" "$work/www"  # nginx workers read as an unprivileged user

# Source files: random content, so nothing compresses or short-cuts.
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
for i in 1 2 3 4 5 6 7 8; do head -c $((128 * 1024 * 1024)) /dev/urandom > "$work/www/part$i.bin"; done

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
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
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
ready=""
for _ in $(seq 50); do
  if curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/part1.bin"; then ready=1; break; fi
  sleep 0.1
done
[ -n "$ready" ] || { echo "nginx does not serve the files; see $work/logs/error.log" >&2; cat "$work/logs/error.log" >&2; exit 1; }

url() { echo "http://127.0.0.1:$port/$1"; }
# Prints "seconds peak_kib" of one command.
measure() { /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1; cat "$work/time.txt"; }
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

slabkit_eight() {
  for i in 1 2 3 4 5 6 7 8; do
    timeout 600 "$cli" download "$(url part$i.bin)" --id "$i" --db "$work/out/d$i.db" --dir "$work/out/" >/dev/null 2>&1 &
  done
  wait
}
curl_eight() {
  for i in 1 2 3 4 5 6 7 8; do curl -s -o "$work/out/part$i.bin" "$(url part$i.bin)" & done
  wait
}
export -f slabkit_eight curl_eight url
export cli work port

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

one_s=(); one_c=(); eight_s=(); eight_c=(); rss=()
for run in $(seq "$runs"); do
  fresh; read -r t m < <(measure timeout 600 "$cli" download "$(url big.bin)" --id 1 --db "$work/out/d.db" --dir "$work/out/")
  cmp -s "$work/out/APK/0-1_big.bin" "$work/www/big.bin" || { echo "slabkit download differs" >&2; exit 1; }
  one_s+=("$t"); rss+=("$m")
  fresh; read -r t _ < <(measure curl -s -o "$work/out/big.bin" "$(url big.bin)"); one_c+=("$t")
  fresh; read -r t _ < <(measure bash -c slabkit_eight); eight_s+=("$t")
  fresh; read -r t _ < <(measure bash -c curl_eight); eight_c+=("$t")
  echo "run $run: 1 GiB slabkit ${one_s[-1]}s curl ${one_c[-1]}s; 8x128 MiB slabkit ${eight_s[-1]}s curl ${eight_c[-1]}s; peak RSS ${rss[-1]} KiB" >&2
done

s1=$(printf '%s\n' "${one_s[@]}" | median); c1=$(printf '%s\n' "${one_c[@]}" | median)
s8=$(printf '%s\n' "${eight_s[@]}" | median); c8=$(printf '%s\n' "${eight_c[@]}" | median)
peak=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
awk -v s1="$s1" -v c1="$c1" -v s8="$s8" -v c8="$c8" -v peak="$peak" 'BEGIN {
  printf "one 1 GiB file:        slabkit %.2fs  curl %.2fs  ratio %.2f (aim <= 1.0)\n", s1, c1, s1 / c1
  printf "eight 128 MiB files:   slabkit %.2fs  curl %.2fs  ratio %.2f (aim <= 1.0)\n", s8, c8, s8 / c8
  printf "peak RSS of slabkit-cli download (1 GiB): %.1f MiB (aim < 32 MiB)\n", peak / 1024
}'
