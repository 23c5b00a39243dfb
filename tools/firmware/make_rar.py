#!/usr/bin/env python3
"""Writes a RAR archive (format 4 or 5) of stored, uncompressed entries.

Debian has no RAR writer, and the flash tests need RAR packages; stored entries are
enough to exercise listing and extraction.

    make_rar.py 4|5 OUT [--declare SIZE] STORED_NAME=FILE [[--declare SIZE] STORED_NAME=FILE ...]

`--declare SIZE` makes the next entry declare SIZE unpacked bytes whatever FILE holds
(a damaged package); its data and CRC stay those of FILE.
"""
import struct
import sys
import zlib

DOS_TIME = ((2012 - 1980) << 25) | (1 << 21) | (1 << 16)  # 2012-01-01 00:00
UNIX_MTIME = 1325376000


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def rar4_block(head_type, flags, body):
    size = 7 + len(body)
    head = struct.pack('<BHH', head_type, flags, size) + body
    return struct.pack('<H', crc(head) & 0xFFFF) + head


def rar4(entries):
    out = bytearray(b'Rar!\x1a\x07\x00')
    out += rar4_block(0x73, 0, struct.pack('<HI', 0, 0))
    for name, data, declared in entries:
        raw = name.encode('utf-8')
        body = struct.pack('<IIBIIBBHI', len(data), declared, 3, crc(data), DOS_TIME,
                           29, 0x30, len(raw), 0o100644) + raw
        out += rar4_block(0x74, 0x8000, body)  # 0x8000: a data area follows
        out += data
    out += rar4_block(0x7B, 0x4000, b'')
    return bytes(out)


def vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def rar5_block(fields):
    size = vint(len(fields))
    return struct.pack('<I', crc(size + fields)) + size + fields


def rar5(entries):
    out = bytearray(b'Rar!\x1a\x07\x01\x00')
    out += rar5_block(vint(1) + vint(0) + vint(0))  # main header, no archive flags
    for name, data, declared in entries:
        raw = name.encode('utf-8')
        fields = (vint(2) + vint(0x02) + vint(len(data))  # file header with a data area
                  + vint(0x02 | 0x04)                       # mtime and CRC present
                  + vint(declared) + vint(0o100644)
                  + struct.pack('<II', UNIX_MTIME, crc(data))
                  + vint(0)                                 # version 0, method 0: stored
                  + vint(1)                                 # host OS Unix
                  + vint(len(raw)) + raw)
        out += rar5_block(fields)
        out += data
    out += rar5_block(vint(5) + vint(0) + vint(0))  # end of archive
    return bytes(out)


def main(argv):
    if len(argv) < 4 or argv[1] not in ('4', '5'):
        sys.exit(__doc__)
    entries = []
    declared = None
    items = iter(argv[3:])
    for item in items:
        if item == '--declare':
            declared = int(next(items))
            continue
        name, _, path = item.partition('=')
        with open(path, 'rb') as f:
            data = f.read()
        entries.append((name, data, len(data) if declared is None else declared))
        declared = None
    data = rar4(entries) if argv[1] == '4' else rar5(entries)
    with open(argv[2], 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv)
