#!/usr/bin/env bash
# Flash benchmark, wall time: `slabkit-cli flash` of a generated image into the simulated
# loader against flash_absorb_bench, a raw writer that hands the loader the same 16 KiB
# blocks with no image parsing, no check, no format and no waits. Both runs see the same
# device turnaround: the simulator takes LATENCY_US microseconds per 16 KiB moved.
#
#   flash / raw            the whole command against the raw writer
#   w/o pause              the same without the fixed waits (protocol waits, not work): the
#                          2000 ms pause the flash makes after the loader answers and the
#                          two 100 ms waits between the format's three polls
#   verify / flash         `flash` (every block read back, the default) against
#                          `flash --no-verify`
#   peak RSS               of slabkit-cli, which must stay flat whatever the image size
#   rkflash, flash/rkflash the public rkflashtool writing the image's system partition
#                          (`rkflashtool w LBA SECTORS`, all but 0.4 % of the flash's bytes)
#                          into the same simulated tablet through the libusb stand-in, and
#                          the whole flash against it (left out without rkflashtool)
#
#   bench/flash/flash_bench.sh [BUILD_DIR] [SIZE_MIB...]     (default: build 256)
#   LATENCY_US=250 RUNS=3 (environment)
# Needs: cmake --build BUILD_DIR --target slabkit-cli slabkit-mkfirmware flash_absorb_bench
#        slabkit_usb_shim
# Wall times on a shared machine are noisy: each figure is the best of RUNS.
set -euo pipefail
build=${1:-build}
shift || true
sizes=("${@:-256}")
latency=${LATENCY_US:-250}
runs=${RUNS:-3}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_state() {
    rm -rf "$work/state"
    mkdir "$work/state"
    echo loader > "$work/state/mode"
    # The erase answers one poll busy, so the format ends at the third poll; every
    # 16 KiB costs the same either way.
    printf 'format_polls=1\nlatency_us=%s\n' "$latency" > "$work/state/usb"
}

best_of() {  # best_of OUTFILE COMMAND...: fastest wall time and largest peak RSS (stdin: $input)
    local out=$1
    shift
    local best="" rss=0
    for _ in $(seq "$runs"); do
        fresh_state
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" < "${input:-/dev/null}" > "$work/out" 2>&1 ||
            { cat "$work/out"; exit 1; }
        read -r secs kb < "$work/time"
        if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
        [ "$kb" -gt "$rss" ] && rss=$kb
    done
    echo "$best $rss" > "$out"
}

echo "simulated turnaround: ${latency} us per 16 KiB; best of $runs runs"
printf "%-9s %-9s %-9s %-9s %-12s %-11s %-12s %-14s %-11s %-11s %s\n" "image" "raw (s)" "flash (s)" "verify(s)" \
    "flash/raw" "w/o pause" "verify/flash" "cli peak RSS" "verify RSS" "rkflash (s)" "flash/rkflash"
for mib in "${sizes[@]}"; do
    "$bin/slabkit-mkfirmware" --system-size $((mib * 1024 * 1024)) "$work/rom.img" > /dev/null
    cat "$work/rom.img" > /dev/null  # every run reads from the page cache
    best_of "$work/raw" "$bin/flash_absorb_bench" "$work/rom.img" "$work/state"
    best_of "$work/flash" "$bin/slabkit-cli" --simulator "$work/state" flash --no-verify "$work/rom.img"
    best_of "$work/verify" "$bin/slabkit-cli" --simulator "$work/state" flash "$work/rom.img"
    peer=""
    if command -v rkflashtool > /dev/null; then
        read -r lba size position < <("$bin/slabkit-cli" image "$work/rom.img" |
            awk '$2 == "system" { print $4, $5, $6 }')
        dd if="$work/rom.img" of="$work/system.bin" bs=1M iflag=skip_bytes,count_bytes \
            skip=$((position)) count="$size" status=none
        input="$work/system.bin" best_of "$work/peer" env LD_LIBRARY_PATH="$bin/simulator/libusb-shim" \
            SLABKIT_SIMULATOR="$work/state" rkflashtool w "$lba" $(((size + 16383) / 16384 * 32))
        read -r peer _ < "$work/peer"
        rm -f "$work/system.bin"
    fi
    read -r raw _ < "$work/raw"
    read -r flash rss < "$work/flash"
    read -r verify vrss < "$work/verify"
    awk -v r="$raw" -v f="$flash" -v v="$verify" -v m="$rss" -v vm="$vrss" -v p="$peer" -v n="$mib" 'BEGIN {
        printf "%-9s %-9.2f %-9.2f %-9.2f %-12.3f %-11.3f %-12.3f %-14s %-11s %-11s %s\n", n " MiB", r, f, v, f / r,
               (f - 2.2) / r, v / f, sprintf("%.1f MiB", m / 1024), sprintf("%.1f MiB", vm / 1024),
               p == "" ? "-" : sprintf("%.2f", p), p == "" ? "-" : sprintf("%.3f", f / p)
    }'
    rm -f "$work/rom.img"
done
