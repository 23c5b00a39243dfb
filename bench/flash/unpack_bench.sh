#!/usr/bin/env bash
# Unpacking benchmark: extracts a generated image from a ZIP package the way the
# pre-flash check does (unpack_bench, TDecompress on libarchive) and compares with
# `bsdtar -x` of the same item. Ratio = bsdtar time / our time (1.0: as fast).
#
#   bench/flash/unpack_bench.sh [BUILD_DIR] [SIZE_MIB]     (default: build 1024)
# Needs: cmake --build BUILD_DIR --target slabkit-mkfirmware unpack_bench; zip, bsdtar
set -euo pipefail
build=${1:-build}
mib=${2:-1024}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/pkg/rom"
"$bin/slabkit-mkfirmware" --system-size $((mib * 1024 * 1024)) "$work/pkg/rom/update.img"
(cd "$work/pkg" && zip -q -0 "$work/stored.zip" rom/update.img && zip -q -1 "$work/deflated.zip" rom/update.img)
rm -rf "$work/pkg"

best() {  # best RUNS COMMAND...: fastest wall time, output folder emptied before each run
    local runs=$1
    shift
    local best=""
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"
        mkdir "$work/out"
        sync
        /usr/bin/time -f "%e" -o "$work/time" "$@" > /dev/null
        secs=$(cat "$work/time")
        if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    done
    echo "$best"
}

printf "%-22s %-12s %-12s %s\n" "package" "ours (s)" "bsdtar (s)" "ratio"
for pkg in stored deflated; do
    cat "$work/$pkg.zip" > /dev/null
    ours=$(best 3 "$bin/unpack_bench" "$work/$pkg.zip" "$work/out")
    peer=$(best 3 bsdtar -xf "$work/$pkg.zip" -C "$work/out" rom/update.img)
    awk -v o="$ours" -v p="$peer" -v n="$pkg ZIP, $mib MiB" 'BEGIN { printf "%-22s %-12.2f %-12.2f %.2f\n", n, o, p, p / o }'
done
