#!/usr/bin/env bash
# Flash benchmark, host work: the instructions the host spends on a flash, counted with
# callgrind (stable on a noisy machine), for `slabkit-cli flash` of a generated image
# and for flash_absorb_bench, a raw 16 KiB writer of the same blocks. The device's own
# work is left out: what the simulated loader does inside the bulk transfers (it stands
# where libusb and the tablet are) is subtracted from each total.
#
#   host       all instructions but the transfers'     ratio = flash host / raw host
#   start-up   of which the dynamic linker's (libraries loaded and linked)
#
#   bench/flash/host_work_bench.sh [BUILD_DIR] [SIZE_MIB] [--verify]   (default: build 32)
# Needs: valgrind; cmake --build BUILD_DIR --target slabkit-cli slabkit-mkfirmware flash_absorb_bench
set -euo pipefail
build=${1:-build}
mib=${2:-32}
verify=${3:-}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/slabkit-mkfirmware" --system-size $((mib * 1024 * 1024)) "$work/rom.img" > /dev/null

# count NAME COMMAND...: "host startup" instructions of one run
count() {
    local name=$1
    shift
    rm -rf "$work/state"
    mkdir "$work/state"
    echo loader > "$work/state/mode"
    echo format_polls=1 > "$work/state/usb"
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$@" > "$work/$name.out" 2> "$work/$name.err" ||
        { cat "$work/$name.out" "$work/$name.err"; exit 1; }
    callgrind_annotate --inclusive=yes --threshold=100 "$work/$name.cg" 2> /dev/null | awk '
        function n(text) { gsub(",", "", text); return text + 0 }
        /PROGRAM TOTALS/ { total = n($1) }
        /SimConnection::Bulk(Out|In)\(/ && /\[/ { device += n($1) }
        /rtld.c:_dl_start / { startup = n($1) }
        END { printf "%d %d\n", total - device, startup }'
}

read -r flash flashStart < <(count flash "$bin/slabkit-cli" --simulator "$work/state" flash $verify "$work/rom.img")
read -r raw rawStart < <(count raw "$bin/flash_absorb_bench" "$work/rom.img" "$work/state")
printf "%-8s %-22s %-22s %s\n" "image" "flash host (start-up)" "raw host (start-up)" "ratio"
awk -v f="$flash" -v fs="$flashStart" -v r="$raw" -v rs="$rawStart" -v n="$mib MiB${verify:+ $verify}" 'BEGIN {
    printf "%-8s %-22s %-22s %.2f\n", n, sprintf("%.1fM (%.1fM)", f / 1e6, fs / 1e6),
           sprintf("%.1fM (%.1fM)", r / 1e6, rs / 1e6), f / r
}'
