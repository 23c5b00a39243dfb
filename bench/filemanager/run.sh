#!/usr/bin/env bash
# Listing and folder-tree throughput against a peer on the same bytes, then the file
# manager window's figures against their targets and peers.
#   bench/filemanager/run.sh [BUILD_DIR]   (default: build)
# Peer: awk splitting the same 100,000-line listing and du output into columns, the
# cheapest standard tool that reads these formats; the ratio says how many times
# slower (>1) or faster (<1) our full parse is than a bare column split.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target filemanager_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/filemanager_bench" --write "$work" | tee "$work/ours.txt"

best_of() {  # best wall time in seconds of 5 runs of the command
  local best=999 t
  for _ in 1 2 3 4 5; do
    t=$( { /usr/bin/time -f '%e' "$@" >/dev/null; } 2>&1 | tail -1 )
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}

awk_ls=$(best_of awk '{ n++; name = $NF } END { print n }' "$work/listing.txt")
awk_du=$(best_of awk -F'\t' '{ n++; split($2, p, "/") } END { print n }' "$work/du.txt")
ours_ls=$(awk '/^ParseListing/ { print $4 / 1000 }' "$work/ours.txt")
ours_du=$(awk '/^AddDuOutputToTree/ { print $4 / 1000 }' "$work/ours.txt")
echo "peer awk (column split, process start included): listing ${awk_ls}s, du ${awk_du}s"
awk -v o="$ours_ls" -v p="$awk_ls" 'BEGIN { printf "ratio ParseListing / awk      = %.2f\n", o / p }'
awk -v o="$ours_du" -v p="$awk_du" 'BEGIN { printf "ratio AddDuOutputToTree / awk = %.2f\n", o / p }'

# The window (offscreen): a 20,000-entry folder listed and sorted, a 100,000-line index.
# Peers on the same entries: GNU ls printing a local folder of 20,000 files in the same
# long format, and sort ordering their 20,000 names ignoring case (process start
# included); the ratios say how our listing-to-painted and sort-to-painted compare.
if cmake --build "$build" --target filemanager_window_bench >/dev/null 2>&1; then
  QT_QPA_PLATFORM=offscreen "$build/bin/filemanager_window_bench" --write "$work" 2>/dev/null | tee "$work/window.txt"
  mkdir "$work/big"
  (cd "$work/big" && tr '\n' '\0' < "$work/names.txt" | xargs -0 touch)
  best_ms() {  # best wall time in milliseconds of 5 runs of the command
    local best=999999 start end t
    for _ in 1 2 3 4 5; do
      start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N)
      t=$(( (end - start) / 1000 ))
      [ "$t" -lt "$best" ] && best=$t
    done
    awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
  }
  ls_ms=$(best_ms ls -l -a "$work/big")
  sort_peer_ms=$(best_ms sort -f "$work/names.txt")
  ours_list=$(awk '/^listing_ms/ { print $2 }' "$work/window.txt")
  ours_sort=$(awk '/^sort_ms/ { print $2 }' "$work/window.txt")
  echo "peer ls -l -a of 20,000 local files: ${ls_ms} ms; peer sort -f of 20,000 names: ${sort_peer_ms} ms"
  awk -v o="$ours_list" -v p="$ls_ms" 'BEGIN { printf "ratio listing-to-painted / ls = %.2f\n", o / p }'
  awk -v o="$ours_sort" -v p="$sort_peer_ms" 'BEGIN { printf "ratio sort-to-painted / sort = %.2f\n", o / p }'
fi
