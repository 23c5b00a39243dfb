#!/usr/bin/env bash
# Flash benchmark: flashes a generated image through the simulated loader with
# slabkit-cli and compares its wall time with the time the simulator needs to absorb
# the same blocks handed to it directly (flash_absorb_bench). Also reports the peak
# RSS of slabkit-cli, which must stay flat whatever the image size.
#
#   bench/flash/flash_bench.sh [BUILD_DIR] [SIZE_MIB...]     (default: build 256)
# Needs: cmake --build BUILD_DIR --target slabkit-cli slabkit-mkfirmware flash_absorb_bench
set -euo pipefail
build=${1:-build}
shift || true
sizes=("${@:-256}")
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_state() {
    rm -rf "$work/state"
    mkdir "$work/state"
    echo loader > "$work/state/mode"
    echo format_polls=1 > "$work/state/usb"  # the first poll reports the format done
}

best_of() {  # best_of RUNS OUTFILE COMMAND...: fastest wall time and largest peak RSS
    local runs=$1 out=$2
    shift 2
    local best="" rss=0
    for _ in $(seq "$runs"); do
        fresh_state
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>&1 || { cat "$work/out"; exit 1; }
        read -r secs kb < "$work/time"
        if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
        [ "$kb" -gt "$rss" ] && rss=$kb
    done
    echo "$best $rss" > "$out"
}

printf "%-8s %-12s %-12s %-8s %-18s %-12s\n" "image" "flash (s)" "absorb (s)" "ratio" "ratio w/o waits" "cli peak RSS"
for mib in "${sizes[@]}"; do
    "$bin/slabkit-mkfirmware" --system-size $((mib * 1024 * 1024)) "$work/rom.img"
    cat "$work/rom.img" > /dev/null  # both runs read from the page cache
    best_of 3 "$work/flash" "$bin/slabkit-cli" --simulator "$work/state" flash "$work/rom.img"
    best_of 3 "$work/absorb" "$bin/flash_absorb_bench" "$work/rom.img" "$work/state"
    read -r flash rss < "$work/flash"
    read -r absorb _ < "$work/absorb"
    # The flash job waits 2000 ms after the loader answers before it formats: a fixed
    # protocol pause, shown apart.
    awk -v f="$flash" -v a="$absorb" -v r="$rss" -v m="$mib" 'BEGIN {
        printf "%-8s %-12.2f %-12.2f %-8.2f %-18.2f %-12s\n", m " MiB", f, a, a / f, a / (f - 2.0), sprintf("%.1f MiB", r / 1024)
    }'
    rm -f "$work/rom.img"
done
