#!/usr/bin/env bash
# slabkit: links from the desktop, as a browser hands them over: a portable program is
# registered as the link handler of a fresh home folder (`slabkit --register-handler`),
# then xdg-open opens one link while no program runs (it starts the program, which
# queues the download at its first show) and a second link while it runs (a second
# start hands it to the running window). Both downloads come from the demo catalog's
# file host. Screenshots of the window after each link go into OUT_DIR/links.
# Usage: tools/screenshots/link-handoff.sh [OUT_DIR]   (default build/screenshots)
# Needs a build, xvfb, xdg-utils, nginx and sqlite3.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/screenshots}"
bin="$root/build/bin"
mkdir -p "$out/links"
out="$(cd "$out" && pwd)"

if [ -z "${SLABKIT_SCREENSHOT_DISPLAY:-}" ]; then
  exec env SLABKIT_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 852x588x24" "$0" "$out"
fi

work="$(mktemp -d)"
catalog=""
cleanup() {
  if [ -n "${program_pid:-}" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "${opener:-}" ]; then wait "$opener" 2>/dev/null || true; fi
  if [ -n "$catalog" ]; then bash "$root/tools/demo-catalog/serve.sh" stop "$catalog"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program/simulator" "$work/runtime" "$work/documents" "$work/home"
chmod 700 "$work/runtime"
cp "$bin/slabkit" "$work/program/"
cp -r "$bin/simulator/." "$work/program/simulator/"
printf '[Driver]\nADB=1\nRK=30\n' > "$work/program/set.ini"
bash "$root/tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export SLABKIT_SIMULATOR="$work/tablet" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DOCUMENTS_DIR="$work/documents"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
catalog="$(bash "$root/tools/demo-catalog/serve.sh" start "$work/tablet" "$bin")"

"$work/program/slabkit" --register-handler
[ "$(xdg-mime query default x-scheme-handler/slabkit)" = slabkit-portable.desktop ]

shot() { "$bin/slabkit-grab" "$out/links/$1.png"; echo "$out/links/$1.png"; }
link() { printf 'slabkit://100/%s' "$(printf '%s' "$1" | base64 -w0)"; }
tasks() { sqlite3 "$work/program/download.db" 'SELECT ID, Title, URL FROM Task ORDER BY ID;' 2>/dev/null || true; }
wait_for_task() {
  for _ in $(seq 100); do
    if tasks | grep -q "^$1|"; then return 0; fi
    sleep 0.2
  done
  echo "task $1 was not queued" >&2
  exit 1
}

# No program runs: the link starts it (xdg-open runs it and waits for its end).
xdg-open "$(link '2/202/随手记事本 1.3/files/apk/com.qingchuan.notes.apk')" &
opener=$!
wait_for_task 2000202
program_pid="$(pgrep -P "$opener" -x slabkit)"
sleep 4
shot 1-started-by-a-link
# It runs: a second link reaches it through a second start, which ends at once.
xdg-open "$(link '3/301/中国象棋 大师版/files/apk/com.qingchuan.chess.apk')"
wait_for_task 3000301
sleep 2
shot 2-handed-to-the-running-program
kill -0 "$program_pid"
tasks
for name in APK/2-202_com.qingchuan.notes.apk APK/3-301_com.qingchuan.chess.apk; do
  for _ in $(seq 50); do [ -f "$work/documents/Tovix/$name" ] && break; sleep 0.2; done
  cmp "$catalog/files/apk/${name#APK/*_}" "$work/documents/Tovix/$name"
done
echo "both links were queued and downloaded by one program"
