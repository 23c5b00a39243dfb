#!/usr/bin/env python3
"""Checks that a tablet's storage holds what flashing IMAGE must leave there.

    expect_flashed.py IMAGE STORAGE

Reads the "RKFW" header (partition table position at byte 33), the table (entries of
112 bytes from byte 140: name, data position, first sector, -, size) and compares the
storage, 512-byte sectors: the partitions parameter, misc, kernel, boot, recovery and
system at their sectors, each padded with 0xFF to whole 16 KiB blocks, and the
parameter block (size + 4 bytes, zero-padded to 16 KiB) at sectors 0, 32, 64, 96, 128.
Exits 1, naming the first difference, when the storage does not match.
"""
import struct
import sys

BLOCK = 16384
SECTOR = 512
WRITTEN = {"misc", "kernel", "boot", "recovery", "system"}


def main(image_path, storage_path):
    image = open(image_path, "rb").read()
    storage = open(storage_path, "rb").read()
    table = struct.unpack_from("<I", image, 33)[0]

    def stored(lba, size):
        data = storage[lba * SECTOR:lba * SECTOR + size]
        return data + bytes(size - len(data))  # unwritten storage reads as zeros

    for i in range(16):
        entry = table + 140 + i * 112
        name = image[entry:entry + 96].split(b"\0")[0].decode("latin-1").lower()
        position, lba, _, size = struct.unpack_from("<IIII", image, entry + 96)
        data = image[table + position:table + position + size]
        if name == "parameter":
            block = image[table + position:table + position + size + 4].ljust(BLOCK, b"\0")
            for copy in (0, 32, 64, 96, 128):
                if stored(copy, BLOCK) != block:
                    sys.exit("parameter copy at sector %d differs" % copy)
        elif name in WRITTEN and size > 0:
            padded = data + b"\xff" * (-len(data) % BLOCK)
            if stored(lba, len(padded)) != padded:
                sys.exit("partition %s at sector 0x%X differs" % (name, lba))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
