#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

Files named regress-* are inputs that once made a target fail; they are kept as they
are, and the seed replay of the test suite runs them with the rest.

The seeds are small copies of what the test suites feed the parsers: listings, adb
answers, header blocks, INI texts, and binary inputs made the way the tests make them
(firmware images by slabkit-mkfirmware, packages with zip and the RAR fixtures of
tests/flash/fixtures). Run it again after changing a target's input layout:

    python3 tests/fuzz/make-corpus.py build/bin/slabkit-mkfirmware
"""
import base64
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")


def seed(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def firmware_images(mkfirmware, work):
    """Valid and broken images of a few KiB; returns the valid one's bytes."""
    base = ["--part", "parameter:0:0", "--part", "kernel:0x4000:300", "--part", "system:0x8000:500"]
    cases = {
        "valid.img": base,
        "md5_trailer.img": ["--md5"] + base,
        "bad_checksum.img": ["--bad-crc"] + base,
        "overlap.img": ["--part", "parameter:0:0", "--part", "kernel:0x4000:300",
                        "--part", "boot:0x4010:200"],
        "two_parameters.img": ["--part", "parameter:0:0", "--part", "parameter:0:0"],
        "in_parameter_copies.img": ["--part", "parameter:0:0", "--part", "misc:0x40:100"],
        "past_end.img": base + ["--declared-size", "system:900000"],
        "truncated.img": base + ["--truncate", "3000"],
        "table_outside.img": base + ["--table-pos", "0x7fffffff"],
        "bad_table_checksum.img": ["--bad-table-crc"] + base,
        "chip_rk30.img": ["--chip", "0x60"] + base,
        "vendor_layout.img": ["--md5", "--system-size", "3000"],
        "moved_off_mtdparts.img": base + ["--param", "CMDLINE:mtdparts=rk29xxnand:"
                                          "0x100@0x5000(kernel),-@0x8000(system)\n"],
    }
    valid = None
    for name, options in cases.items():
        path = os.path.join(work, name)
        subprocess.run([mkfirmware, "--seed", "3", *options, path], check=True)
        with open(path, "rb") as f:
            data = f.read()
        seed("firmware_image", name, data)
        if name == "valid.img":
            valid = path
    return valid


def rkcrc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C10DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def boot_file(entries, magic=b"BOOT", chip=0x50, rc4=0, seal=True):
    """A loader file: header, entry tables (kind, name, size, delay), data, RKCRC."""
    tables = {1: [], 2: [], 4: []}
    for kind, name, size, delay in entries:
        tables[kind].append((name, size, delay))
    head = bytearray(102)
    head[0:4] = magic
    struct.pack_into("<HII", head, 4, 102, 0x0208, 0x01030000)
    struct.pack_into("<HBBBBB", head, 0x0E, 2011, 6, 15, 12, 0, 0)
    struct.pack_into("<I", head, 0x15, chip)
    table_data = b""
    data = b""
    offset = 102
    data_start = 102 + 57 * len(entries)
    for at, kind in ((0x19, 1), (0x1F, 2), (0x25, 4)):
        struct.pack_into("<BIB", head, at, len(tables[kind]), offset, 57)
        for name, size, delay in tables[kind]:
            entry = bytearray(57)
            entry[0] = 57
            struct.pack_into("<I", entry, 1, kind)
            wide = name.encode("utf-16-le")[:40]
            entry[5:5 + len(wide)] = wide
            struct.pack_into("<III", entry, 0x2D, data_start + len(data), size, delay)
            table_data += bytes(entry)
            data += bytes((i * 7 + kind) & 0xFF for i in range(size))
            offset += 57
    head[0x2C] = rc4
    body = bytes(head) + table_data + data
    crc = rkcrc(body) if seal else 0x12345678
    return body + struct.pack("<I", crc)


def boot_files():
    # The first byte of a seed tells the target to keep the file's checksum (0) or seal it (1).
    seed("boot_file", "rk29.bin", b"\0" + boot_file([(1, "rk29_ddr", 600, 1),
                                                      (2, "rk29_usbplug", 4096, 3000),
                                                      (4, "FlashData", 512, 0),
                                                      (4, "FlashBoot", 1024, 0)]))
    seed("boot_file", "edge_sizes.bin", b"\0" + boot_file([(1, "ddr", 4094, 1),
                                                            (2, "usbplug", 4095, 1)], rc4=1))
    seed("boot_file", "ldr_magic.bin", b"\0" + boot_file([(1, "ddr", 10, 1), (2, "plug", 0, 1)],
                                                          magic=b"LDR "))
    seed("boot_file", "no_472.bin", b"\0" + boot_file([(1, "ddr", 10, 1)]))
    seed("boot_file", "rk30_chip.bin", b"\0" + boot_file([(1, "ddr", 10, 1), (2, "plug", 20, 1)],
                                                          chip=0x60))
    seed("boot_file", "bad_checksum.bin", b"\0" + boot_file([(1, "ddr", 10, 1), (2, "plug", 20, 1)],
                                                             seal=False))
    damaged = bytearray(boot_file([(1, "ddr", 10, 1), (2, "plug", 20, 1)]))
    struct.pack_into("<I", damaged, 102 + 57 + 0x31, 0x7FFFFFFF)  # the 472 entry's size
    seed("boot_file", "data_outside.bin", b"\1" + bytes(damaged))


def packages(image, work):
    for name in ["package_rar4.rar", "package_rar5.rar", "noimage_rar5.rar", "escape_rar4.rar",
                 "short_rar4.rar", "short_rar5.rar"]:
        with open(os.path.join(ROOT, "tests", "flash", "fixtures", name), "rb") as f:
            seed("package", name, f.read())
    os.makedirs(os.path.join(work, "pkg", "rom"), exist_ok=True)
    shutil.copy(image, os.path.join(work, "pkg", "rom", "update.img"))
    with open(os.path.join(work, "pkg", "readme.txt"), "w") as f:
        f.write("Firmware for the Slab7 tablet.\n")
    for name, options in [("deflated.zip", ["-9"]), ("stored.zip", ["-0"])]:
        archive = os.path.join(work, name)
        subprocess.run(["zip", "-q", "-X", *options, archive, "readme.txt", "rom/update.img"],
                       cwd=os.path.join(work, "pkg"), check=True)
        with open(archive, "rb") as f:
            seed("package", name, f.read())


def csw(status=0, residue_high=0):
    # Control 4 (echo the command's tag), 13 bytes: "USBS", tag, residue, status.
    return bytes([4, 13]) + b"USBS" + b"\0\0\0\0" + b"\0\0" + struct.pack(">H", residue_high) + bytes([status])


def loader_sequences():
    ok_out = b"\0"
    # Test unit ready, flash info (data then status), write (data out, status), reset,
    # format (start status, then a poll that reports the end).
    info = bytes([0, 16]) + struct.pack("<I", 0x00400000) + b"\0" * 12
    everything = (ok_out + csw() + ok_out + info + csw() + ok_out + ok_out + csw() + ok_out + csw()
                  + ok_out + csw() + ok_out + csw(0, 6))
    seed("loader_status", "all_pass", everything)
    stale = bytes([0, 13]) + b"USBS" + b"\x01\x02\x03\x04" + b"\0" * 5
    seed("loader_status", "stale_then_failed", ok_out + stale + csw(1) + ok_out + csw(1) + ok_out
         + ok_out + csw(2) + ok_out + bytes([2]) + ok_out + csw(1) + ok_out + csw(1))
    seed("loader_status", "short_and_gone", ok_out + bytes([0, 7]) + b"USBS\0\0\0" + bytes([2])
         + bytes([3]) + ok_out + bytes([1]))


def texts():
    listing = (" drwxrwxr-x root     system            2012-06-11 03:06 app\r\n"
               "-rw-r--r-- root     root         1234 2012-06-11 03:06 build.prop\r\n"
               "lrwxrwxrwx root     root              2012-06-11 03:06 sdcard -> /mnt/sdcard\r\n"
               "drwxr-xr-x system   system            2012-06-11 03:06 \xe4\xb8\xad\xe6\x96\x87\r\n"
               "-rw-rw-rw- root     root   2147483648 2012-06-11 03:06 big.bin\r\n"
               "crw-rw-rw- root     root       1,   3 2012-06-11 03:06 null\r\n"
               "total 4\r\n")
    du = (" 4.0K\t/data/app/lib\r\n12.0K\t/data/app\r\ndu: /data/secret: Permission denied\r\n"
          "4.0K\t/data/local\r\n20.0K\t/data\r\n")
    seed("tablet_listing", "browse", listing + "\0" + du + "\0" + "/mnt/sdcard\r\n" + "\0"
         + "lrwxrwxrwx root root 2012-06-11 03:06 sdcard -> /mnt/sdcard\r\n")
    seed("tablet_listing", "no_realpath", listing + "\0" + " du: /nosuch: No such file or directory\r\n"
         + "\0" + "busybox: not found\r\n" + "\0" + "drwxrwxr-x system system 2012-06-11 03:06 sdcard\r\n")

    devices = "List of devices attached \r\n0123456789ABCDEF\tdevice\r\nemulator-5554\toffline\r\n\r\n"
    cpuinfo = ("Processor\t: ARMv7 Processor rev 2 (v7l)\r\nBogoMIPS\t: 798.92\r\n"
               "Hardware\t: RK29board\r\nRevision\t: 0000\r\n")
    seed("adb_answers", "normal", devices + "\0" + "4.0.4\r\n" + "\0" + cpuinfo + "\0"
         + "1234 KB/s (5678 bytes in 0.004s)\r\n\tpkg: /data/local/tmp/a.apk\r\nSuccess\r\n")
    seed("adb_answers", "failures", "List of devices attached \r\n\r\n" + "\0" + "error: device not found\r\n"
         + "\0" + "\0" + "adb: failed to install x.apk: Failure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk]\n")

    partial = ("HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
               "Content-Length: 1000\r\nContent-Range: bytes 500-1499/1500\r\n"
               "ETag: \"abc123\"\r\nLast-Modified: Tue, 12 Jun 2012 03:06:00 GMT\r\n\r\n")
    redirect = ("HTTP/1.1 302 Found\r\nLocation: /files/rom.zip\r\n"
                "Set-Cookie: sid=42; path=/; domain=.example.com\r\nContent-Length: 0\r\n\r\n")
    lf_only = "HTTP/1.0 200 OK\nContent-Encoding: gzip\nContent-Range: bytes */1500\nETag: W/\"x\"\n\n"
    for name, block in [("partial", partial), ("redirect", redirect), ("lf_only", lf_only)]:
        seed("http_headers", name, block)
    seed("set_cookie", "two_cookies", "a.example.com\n" + redirect
         + "Set-Cookie: lang=zh; Path=/\r\nSet-Cookie: =empty\r\nSet-Cookie: q=\"x;y\"; domain=/\r\n")
    seed("set_cookie", "plain", "tool.slabkit.invalid\nSet-Cookie: sid=1\r\n")

    for name, base, location in [
        ("absolute", "http://a.example.com/dir/page?x=1", "HTTPS://b.example.com:8443/file.zip"),
        ("parent", "http://a.example.com/dir/sub/page", "../other/file.zip"),
        ("root_relative", "http://127.0.0.1:8080/dir/page", "dir2/file?y=2"),
        ("bare_name", "https://a.example.com/dir/page", "file.zip"),
    ]:
        seed("location", name, base + "\n" + location)

    text = b"<html><body>Slab7 firmware list</body></html>\n" * 4
    seed("body_decode", "gzip", b"\0" + gzip.compress(text, mtime=0))
    raw = zlib.compressobj(9, zlib.DEFLATED, -15)
    seed("body_decode", "deflate", b"\1" + raw.compress(text) + raw.flush())
    seed("body_decode", "plain", b"\2" + text)

    seed("update_description", "updater", "[General]\r\nVersion=1.0.18.0\r\npermitversion=1.0\r\n"
         "downsite=http://www.example.com/download\r\nupdatemode=1\r\nfromsite=0\r\n[server]\r\ns1=a\r\n")
    seed("update_description", "site", "; comment\n[general]\nVersion = 2.0\nfromsite=1\n"
         "downsite=HTTPS://dl.example.com/a\nupdatemode=0\n[Server]\n")
    seed("update_description", "refused", "[General]\nVersion=9\nfromsite=1\ndownsite=file:///etc/passwd\n")

    def record(text):
        data = text.encode("utf-8")
        return struct.pack("<I", len(data) + 1) + data + b"\0"
    seed("handoff_record", "link", record("slabkit://100/aHR0cDovL2V4YW1wbGUuY29tL3JvbS56aXA="))
    seed("handoff_record", "path", record("/home/user/Downloads/update.img"))

    def link(scheme_host, text, around=("", "")):
        encoded = base64.b64encode(text.encode("utf-8")).decode("ascii")
        return scheme_host + around[0] + encoded + around[1]
    seed("handoff_link", "file-host", link("slabkit://100/", "1/57/A title/files/a.zip"))
    seed("handoff_link", "partner-host", link("tovix://101/", "2/8/游戏/g/b.apk?x=1"))
    seed("handoff_link", "dotted-host", link("slabkit://dl.example.com:81/", "3/-4//p/c.apk"))
    seed("handoff_link", "quoted", link("slabkit://100/", "2/57/t/x.apk", ('"', ' "')))
    seed("handoff_link", "bad-category", link("slabkit://100/", "x/57/t/a.zip"))
    seed("handoff_link", "short-scheme", "abc://100/YWJj")

    seed("settings_file", "set_ini", b"\x00en\n[general]\r\nlanguage=zh-cn\r\nCR=101\r\n"
         b"[Driver]\r\nADB=1\r\nRK=30\r\nDATE=2012-06-11\r\n")
    seed("settings_file", "language", "\x05Slab\n\xef\xbb\xbf[Nav]\nDeviceStatus=\xe8\xae\xbe\xe5\xa4\x87\n"
         "Shop = Shop\n[Message]\n100=Welcome\n; note\n[Label]\nVersionRK=RK\n")
    seed("settings_file", "empty", "\x02x\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-corpus.py PATH/TO/slabkit-mkfirmware")
    with tempfile.TemporaryDirectory() as work:
        image = firmware_images(sys.argv[1], work)
        packages(image, work)
    boot_files()
    loader_sequences()
    texts()


if __name__ == "__main__":
    main()
