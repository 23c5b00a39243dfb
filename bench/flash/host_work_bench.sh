#!/usr/bin/env bash
# Flash benchmark, host work: the instructions the host spends on a flash, counted with
# callgrind (stable on a noisy machine), for `slabkit-cli flash` of a generated image,
# for flash_absorb_bench, a raw 16 KiB writer of the same blocks, and for the public
# rkflashtool writing the image's system partition (`rkflashtool w LBA SECTORS`, all but
# 0.4 % of the bytes the flash writes) into the same simulated tablet through the libusb
# stand-in. The device's own work is left out: what the simulated loader does inside the
# bulk transfers (it stands where libusb and the tablet are: SimConnection::BulkOut and
# BulkIn for ours, the stand-in's libusb_bulk_transfer for rkflashtool) is subtracted
# from each total.
#
#   host       all instructions but the transfers'     ratio = flash host / raw host
#   start-up   of which the dynamic linker's (libraries loaded and linked)
#   rkflashtool                                        / rkflashtool = flash host / its host
#
# The image ends in an MD5 trailer, as vendor packages do: the check reads it through once
# for the MD5 and the update image's checksum together, and the job never again.
#
#   bench/flash/host_work_bench.sh [BUILD_DIR] [SIZE_MIB] [--no-verify]   (default: build 32;
#   the flash reads every block back unless --no-verify)
# Needs: valgrind, rkflashtool (its columns are left out without it);
# cmake --build BUILD_DIR --target slabkit-cli slabkit-mkfirmware flash_absorb_bench slabkit_usb_shim
set -euo pipefail
build=${1:-build}
mib=${2:-32}
verify=${3:-}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/slabkit-mkfirmware" --md5 --system-size $((mib * 1024 * 1024)) "$work/rom.img" > /dev/null

# count NAME COMMAND...: "host startup" instructions of one run (standard input from
# $input when set)
count() {
    local name=$1
    shift
    rm -rf "$work/state"
    mkdir "$work/state"
    echo loader > "$work/state/mode"
    echo format_polls=1 > "$work/state/usb"
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$@" < "${input:-/dev/null}" \
        > "$work/$name.out" 2> "$work/$name.err" ||
        { cat "$work/$name.out" "$work/$name.err"; exit 1; }
    callgrind_annotate --inclusive=yes --threshold=100 "$work/$name.cg" 2> /dev/null | awk '
        function n(text) { gsub(",", "", text); return text + 0 }
        /PROGRAM TOTALS/ { total = n($1) }
        /SimConnection::Bulk(Out|In)\(/ && /\[/ { device += n($1) }
        / [^ ]*:libusb_bulk_transfer / && /libusb-shim/ { device += n($1) }
        /rtld.c:_dl_start / { startup = n($1) }
        END { printf "%d %d\n", total - device, startup }'
}

read -r flash flashStart < <(count flash "$bin/slabkit-cli" --simulator "$work/state" flash $verify "$work/rom.img")
read -r raw rawStart < <(count raw "$bin/flash_absorb_bench" "$work/rom.img" "$work/state")

# rkflashtool writes the system partition's bytes where the flash puts them.
peer=""
if command -v rkflashtool > /dev/null; then
    read -r lba size position < <("$bin/slabkit-cli" image "$work/rom.img" |
        awk '$2 == "system" { print $4, $5, $6 }')
    dd if="$work/rom.img" of="$work/system.bin" bs=1M iflag=skip_bytes,count_bytes \
        skip=$((position)) count="$size" status=none
    sectors=$(((size + 16383) / 16384 * 32))
    read -r peer peerStart < <(input="$work/system.bin" \
        LD_LIBRARY_PATH="$bin/simulator/libusb-shim" SLABKIT_SIMULATOR="$work/state" \
        count rkflashtool rkflashtool w "$lba" "$sectors")
    blocks=$(grep -c '^WRITE_LBA' "$work/state/loader.log")
    [ "$blocks" -eq $((sectors / 32)) ] || { echo "rkflashtool wrote $blocks blocks, not $((sectors / 32))"; exit 1; }
    cmp -s "$work/system.bin" <(dd if="$work/state/storage.img" bs=512 skip=$((lba)) count="$sectors" status=none) ||
        { echo "rkflashtool did not leave the system partition's bytes"; exit 1; }
fi

printf "%-8s %-22s %-22s %-6s %-22s %s\n" "image" "flash host (start-up)" "raw host (start-up)" "ratio" \
    "rkflashtool (start-up)" "flash / rkflashtool"
awk -v f="$flash" -v fs="$flashStart" -v r="$raw" -v rs="$rawStart" -v p="$peer" -v ps="${peerStart:-0}" \
    -v n="$mib MiB${verify:+ $verify}" 'BEGIN {
    printf "%-8s %-22s %-22s %-6.2f %-22s %s\n", n, sprintf("%.1fM (%.1fM)", f / 1e6, fs / 1e6),
           sprintf("%.1fM (%.1fM)", r / 1e6, rs / 1e6), f / r,
           p == "" ? "-" : sprintf("%.1fM (%.1fM)", p / 1e6, ps / 1e6),
           p == "" ? "- (rkflashtool not installed)" : sprintf("%.2f", f / p)
}'
