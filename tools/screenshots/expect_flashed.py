#!/usr/bin/env python3
"""Checks that a tablet's storage holds what flashing IMAGE must leave there.

    expect_flashed.py IMAGE STORAGE

Reads the "RKFW" header (the RKAF update image's position at byte 0x21), the RKAF's
entries (112 bytes each from byte 140: name, file name, nand_size, data position,
nand_addr, padded size, size; as many as its count at byte 136 says) and the parameter
block's mtdparts, and compares the storage, 512-byte sectors: the partitions misc,
kernel, boot, recovery and system at their mtdparts offsets, each padded with 0xFF to
whole 16 KiB blocks, and the parameter block ("PARM", length, text, checksum,
zero-padded to 16 KiB) at sectors 0, 32, 64, 96, 128 and at every 0x400 step up to
0x1C00 that ends before the first partition. Exits 1, naming the first difference, when
the storage does not match.
"""
import re
import struct
import sys

BLOCK = 16384
SECTOR = 512
WRITTEN = {"misc", "kernel", "boot", "recovery", "system"}
NOT_A_PARTITION = 0xFFFFFFFF


def mtdparts(text):
    """{name: offset} of the parameter text's mtdparts, and the first offset."""
    found = re.search(r"(?:^|\s)mtdparts=[^:]*:(\S+)", text)
    if not found:
        sys.exit("the parameter has no mtdparts")
    places = {}
    for part in found.group(1).split(","):
        match = re.match(r"(?:-|(?:0x)?[0-9A-Fa-f]+)@((?:0x)?[0-9A-Fa-f]+)\(([^)]+)\)", part)
        if match:
            places[match.group(2).lower()] = int(match.group(1), 16)
    return places, min(places.values())


def main(image_path, storage_path):
    image = open(image_path, "rb").read()
    storage = open(storage_path, "rb").read()
    table = struct.unpack_from("<I", image, 0x21)[0]
    count = struct.unpack_from("<I", image, table + 136)[0]

    def stored(lba, size):
        data = storage[lba * SECTOR:lba * SECTOR + size]
        return data + bytes(size - len(data))  # unwritten storage reads as zeros

    entries = []
    for i in range(count):
        entry = table + 140 + i * 112
        name = image[entry:entry + 32].split(b"\0")[0].decode("latin-1").lower()
        file_name = image[entry + 32:entry + 64].split(b"\0")[0].decode("latin-1")
        _, position, lba, _, size = struct.unpack_from("<IIIII", image, entry + 92)
        entries.append((name, file_name, position, lba, size))

    parameter = next(e for e in entries if e[0] == "parameter")
    start = table + parameter[2]
    length = struct.unpack_from("<I", image, start + 4)[0]
    block = image[start:start + 12 + length].ljust(BLOCK, b"\0")
    places, first = mtdparts(image[start + 8:start + 8 + length].decode("latin-1"))
    copies = [0, 32, 64, 96, 128] + [0x400 * i for i in range(1, 8) if 0x400 * i + 32 <= first]
    for copy in copies:
        if stored(copy, BLOCK) != block:
            sys.exit("parameter copy at sector 0x%X differs" % copy)

    for name, file_name, position, lba, size in entries:
        if name not in WRITTEN or size == 0 or lba == NOT_A_PARTITION or file_name == "SELF":
            continue
        if places.get(name) != lba:
            sys.exit("partition %s is not where mtdparts puts it" % name)
        data = image[table + position:table + position + size]
        padded = data + b"\xff" * (-len(data) % BLOCK)
        if stored(lba, len(padded)) != padded:
            sys.exit("partition %s at sector 0x%X differs" % (name, lba))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
