#!/usr/bin/env bash
# The restore dialog's own overhead per package, and its whole run against a peer.
#   bench/apk/run.sh [BUILD_DIR] [PACKAGES] [ROUNDS]   (default: build, 200, 2)
# A folder of small packages is installed through the simulator's fake adb by
# TInstallForm (worker thread, results read, progress and texts drawn) and by the
# peer, a shell loop running "adb install -r" on each file with nothing around it,
# alternately, ROUNDS times each; the best run of each counts (the machine is shared).
# The dialog's overhead is its wall time beyond the adb calls themselves, per
# package (goal: under 5 ms); the ratio compares the two whole runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
count=${2:-200}
rounds=${3:-2}
cmake --build "$build" --target apk_dialog_bench slabkit_simulator >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/packages" "$work/program"
# The bench's program folder (settings, documents) finds the fake adb where the build put it.
ln -s "$(cd "$build/bin" && pwd)/simulator" "$work/program/simulator"
for i in $(seq -w 1 "$count"); do
  printf 'PK\003\004 package %s\n' "$i" > "$work/packages/com.bench.app$i.apk"
done

fresh_tablet() { bash "$here/../../tools/simulator/make-demo-state.sh" "$work/tablet" >/dev/null; }
adb="$build/bin/simulator/adb"
best_ours=999999; best_peer=999999; best_overhead=999999
for round in $(seq "$rounds"); do
  fresh_tablet
  start=$(date +%s.%N)
  for f in "$work/packages"/*; do SLABKIT_SIMULATOR="$work/tablet" "$adb" install -r "$f" >/dev/null; done
  end=$(date +%s.%N)
  peer=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  fresh_tablet
  "$build/bin/apk_dialog_bench" "$work/tablet" "$work/packages" 2>/dev/null > "$work/ours.txt"
  ours=$(awk '/^total_s/ { print $2 }' "$work/ours.txt")
  overhead=$(awk '/^overhead_ms_per_package/ { print $2 }' "$work/ours.txt")
  echo "round $round: dialog ${ours}s (adb $(awk '/^adb_s/ { print $2 }' "$work/ours.txt")s, overhead ${overhead} ms/package), shell loop ${peer}s"
  best_ours=$(awk -v a="$best_ours" -v b="$ours" 'BEGIN { print (b < a ? b : a) }')
  best_peer=$(awk -v a="$best_peer" -v b="$peer" 'BEGIN { print (b < a ? b : a) }')
  best_overhead=$(awk -v a="$best_overhead" -v b="$overhead" 'BEGIN { print (b < a ? b : a) }')
done
echo "packages $count, best of $rounds"
awk -v o="$best_ours" -v p="$best_peer" 'BEGIN { printf "ratio restore dialog / shell loop = %.3f (%.3fs / %.3fs)\n", o / p, o, p }'
awk -v m="$best_overhead" 'BEGIN { printf "dialog overhead per package: %.3f ms (goal < 5 ms): %s\n", m, (m < 5 ? "met" : "NOT MET") }'
