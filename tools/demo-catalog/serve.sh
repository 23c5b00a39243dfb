#!/usr/bin/env bash
# The demo catalog: serves tools/demo-catalog/site/ and freshly made downloads (two
# firmware packages for the simulated tablet, five small APKs) with a private nginx on a
# loopback port, and points the simulated tablet's services.ini (tool host and file
# host) at it. nginx answers Range requests, so downloads resume like real ones.
#
#   serve.sh start STATE_DIR [BIN_DIR]   prints the private folder (needed to stop)
#   serve.sh stop FOLDER                 stops that nginx and removes its folder
#
# STATE_DIR is a simulator state folder (tools/simulator/make-demo-state.sh); BIN_DIR
# holds slabkit-mkfirmware (default build/bin). The private folder (mode 0700) lies in
# $XDG_RUNTIME_DIR (else $TMPDIR or /tmp) and holds the configuration, logs and files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
  echo "usage: $0 start STATE_DIR [BIN_DIR] | stop FOLDER" >&2
  exit 2
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

make_downloads() {
  local files=$1 bin=$2
  mkdir -p "$files/rom" "$files/apk"
  local seed=3
  for name in T9-firmware-1.0.4 T9-lite-1.0.3; do
    "$bin/slabkit-mkfirmware" --md5 --seed "$seed" "$files/rom/$name.img" >/dev/null
    seed=$((seed + 1))
  done
  python3 - "$files" <<'PY'
import os, sys, zipfile
files = sys.argv[1]
for name in ("T9-firmware-1.0.4", "T9-lite-1.0.3"):
    image = os.path.join(files, "rom", name + ".img")
    with zipfile.ZipFile(os.path.join(files, "rom", name + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.write(image, name + "/update.img")
        z.writestr(name + "/说明.txt", "晴川 T9 平板演示固件，请用晴川宝盒的一键刷机刷入。\n")
    os.remove(image)
for package in ("reader", "notes", "weather", "chess", "puzzle"):
    with zipfile.ZipFile(os.path.join(files, "apk", "com.qingchuan.%s.apk" % package), "w") as z:
        z.writestr("AndroidManifest.xml", "<manifest package=\"com.qingchuan.%s\"/>\n" % package)
        z.writestr("classes.dex", ("dex\n035 demo package %s\n" % package) * 500)
PY
}

start() {
  local state=$1 bin=$2
  [ -d "$state" ] || { echo "no simulator state folder: $state" >&2; exit 1; }
  [ -x "$bin/slabkit-mkfirmware" ] || { echo "no $bin/slabkit-mkfirmware (build first)" >&2; exit 1; }
  local nginx=/usr/sbin/nginx
  [ -x "$nginx" ] || { echo "nginx is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  local parent="${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}"
  local dir
  dir="$(mktemp -d "$parent/slabkit-demo-catalog.XXXXXX")"
  chmod 700 "$dir"
  mkdir -p "$dir/tmp" "$dir/files"
  make_downloads "$dir/files" "$bin"

  local port user=""
  [ "$(id -u)" -eq 0 ] && user="user root;"
  for attempt in 1 2 3; do
    port="$(free_port)"
    cat > "$dir/nginx.conf" <<CONF
daemon on;
worker_processes 1;
$user
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/tmp;
  proxy_temp_path $dir/tmp;
  fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp;
  scgi_temp_path $dir/tmp;
  types {
    text/html html php shtml;
    text/css css;
    application/javascript js;
    application/zip zip;
    application/vnd.android.package-archive apk;
  }
  charset utf-8;
  charset_types text/css application/javascript;
  server {
    listen 127.0.0.1:$port;
    root $here/site;
    index index.php;
    # Page queries carry the program's version and partner code; any page answers.
    location = /count/downcount.php { return 204; }
    location /files/ { alias $dir/files/; }
  }
}
CONF
    if "$nginx" -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" 2>>"$dir/error.log"; then
      break
    fi
    port=""
  done
  if [ -z "$port" ]; then
    echo "the demo catalog's nginx did not start; see $dir/error.log" >&2
    exit 1
  fi
  cat > "$state/services.ini" <<INI
; The demo catalog served by tools/demo-catalog/serve.sh while the demo runs.
[services]
ToolHost=127.0.0.1:$port
FileHost=127.0.0.1:$port
INI
  echo "$dir"
}

stop() {
  local dir=$1
  case "$(basename "$dir")" in slabkit-demo-catalog.*) ;; *) usage ;; esac
  if [ -f "$dir/nginx.pid" ]; then
    kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    for _ in $(seq 50); do [ -f "$dir/nginx.pid" ] || break; sleep 0.1; done
  fi
  rm -rf -- "$dir"
}

case "${1:-}" in
  start) [ $# -ge 2 ] || usage; start "$2" "${3:-$here/../../build/bin}" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac
