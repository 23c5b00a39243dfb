#!/usr/bin/env bash
# Listing and folder-tree throughput against a peer on the same bytes.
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
