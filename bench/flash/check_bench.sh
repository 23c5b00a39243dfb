#!/usr/bin/env bash
# Image check benchmark: the check every image passes before the tablet is formatted
# (`slabkit-cli image`: headers, parameter block, layout and the MD5 trailer, read
# through once) against `md5sum` of the same file, the bare cost of reading and hashing
# it. Ratio = md5sum time / our time (1.0: the check costs no more than the MD5 alone).
#
#   bench/flash/check_bench.sh [BUILD_DIR] [SIZE_MIB]     (default: build 1024)
# Needs: cmake --build BUILD_DIR --target slabkit-cli slabkit-mkfirmware
set -euo pipefail
build=${1:-build}
mib=${2:-1024}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/slabkit-mkfirmware" --md5 --system-size $((mib * 1024 * 1024)) "$work/rom.img"
cat "$work/rom.img" > /dev/null  # both read from the page cache

best() {  # best RUNS COMMAND...: fastest wall time
    local runs=$1
    shift
    local best=""
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e" -o "$work/time" "$@" > "$work/out" 2>&1 || { cat "$work/out"; exit 1; }
        secs=$(cat "$work/time")
        if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    done
    echo "$best"
}

ours=$(best 3 "$bin/slabkit-cli" image "$work/rom.img")
grep -q "MD5 trailer: matches" "$work/out" || { echo "the trailer was not verified"; exit 1; }
peer=$(best 3 md5sum "$work/rom.img")
printf "%-16s %-12s %-12s %s\n" "image" "check (s)" "md5sum (s)" "ratio"
awk -v o="$ours" -v p="$peer" -v n="$mib MiB" 'BEGIN { printf "%-16s %-12.2f %-12.2f %.2f\n", n, o, p, p / o }'
