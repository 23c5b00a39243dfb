#!/usr/bin/python3 -S
"""Fake adb: answers Slabkit's adb command lines from a simulator state folder.

The state folder is named by SLABKIT_SIMULATOR (see docs/simulator.md). The tablet
behaves like an old Android 2.3/4.0 device: shell output ends in CR LF, `ls` is the
toolbox flavour, busybox is optional. The words after `shell` are joined with blanks
and run by a small POSIX-like shell, so quoting mistakes (and injected `$(...)`)
behave as on the real tablet. Every simulated command that runs is logged to
`shell.log`, every call's argv to `adb.log` (JSON arrays, one per line).

Bytes are kept end to end: argv, file names and file contents are never decoded.
"""

import fnmatch
import json
import os
import shutil
import stat
import sys
import time

NO_PERMISSION_HELP = b"missing udev rules? user is in the plugdev group"
HELP_URL = b"http://developer.android.com/tools/device.html"


def crlf(data):
    """Tablet output through the pty: every LF becomes CR LF."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


class Tablet:
    """The state folder: files describing one tablet."""

    def __init__(self, folder):
        self.folder = folder
        self.root = os.path.join(folder, b"root")

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name, default=b""):
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except OSError:
            return default

    def write(self, name, data):
        temp = self.path(name + b".tmp%d" % os.getpid())
        with open(temp, "wb") as f:
            f.write(data)
        os.replace(temp, self.path(name))

    def mode(self):
        return self.read(b"mode", b"absent").strip().decode("ascii", "replace") or "absent"

    def set_mode(self, mode):
        self.write(b"mode", mode.encode() + b"\n")

    def serial(self):
        return self.read(b"serial").strip()

    def key_values(self, name):
        result = {}
        for line in self.read(name).splitlines():
            if b"=" in line and not line.lstrip().startswith(b"#"):
                key, value = line.split(b"=", 1)
                result[key.strip()] = value.strip()
        return result

    def flag(self, key):
        return self.key_values(b"flags").get(key, b"0") == b"1"

    def phone(self):
        """The phone beside the tablet (`usb` key phone=VVVV:PPPP SERIAL), or None."""
        value = self.key_values(b"usb").get(b"phone", b"").split()
        return Phone(value[1]) if len(value) > 1 else None

    def log(self, name, words):
        line = json.dumps([os.fsdecode(w) if isinstance(w, bytes) else w for w in words])
        with open(self.path(name), "ab") as f:
            f.write(line.encode("utf-8", "surrogateescape") + b"\n")


# ---- Tablet file system -------------------------------------------------------

class FsError(Exception):
    def __init__(self, message):
        super().__init__(message)
        self.message = message


def normalise(path):
    parts = []
    for part in path.split(b"/"):
        if part in (b"", b"."):
            continue
        if part == b"..":
            if parts:
                parts.pop()
        else:
            parts.append(part)
    return b"/" + b"/".join(parts)


class FileSystem:
    """Tablet paths (bytes, absolute) mapped into the state folder's root/.

    Links are resolved by hand inside root/, so a link to /mnt/sdcard never leaves
    the state folder."""

    def __init__(self, tablet):
        self.tablet = tablet

    def real(self, tpath):
        return self.tablet.root + tpath if tpath != b"/" else self.tablet.root

    def resolve(self, tpath, follow_last=True, hops=0):
        """Canonical tablet path with no links in it (the last one kept when not followed)."""
        parts = [p for p in normalise(tpath).split(b"/") if p]
        done = b""
        for i, part in enumerate(parts):
            candidate = done + b"/" + part
            last = i == len(parts) - 1
            real = self.real(candidate)
            if os.path.islink(real) and (follow_last or not last):
                if hops > 40:
                    raise FsError(b"Too many symbolic links encountered")
                target = os.readlink(real)
                base = target if target.startswith(b"/") else (done or b"/") + b"/" + target
                rest = b"/".join(parts[i + 1:])
                joined = self.resolve(base, True, hops + 1)
                return self.resolve(joined + (b"/" + rest if rest else b""), follow_last, hops + 1)
            done = candidate
        return done or b"/"

    def lstat(self, tpath):
        """(canonical path, os.stat_result) of the entry itself; FsError when missing."""
        canon = self.resolve(tpath, follow_last=False)
        try:
            return canon, os.lstat(self.real(canon))
        except OSError:
            raise FsError(b"No such file or directory")

    def stat(self, tpath):
        canon = self.resolve(tpath)
        try:
            return canon, os.stat(self.real(canon))
        except OSError:
            raise FsError(b"No such file or directory")

    def read_only(self, canon):
        """/system (until remounted), /proc and the root folder itself are read-only."""
        parent = canon.rsplit(b"/", 1)[0] or b"/"
        if parent == b"/" or canon == b"/":
            return True
        if canon.startswith(b"/proc/"):
            return True
        if canon.startswith(b"/system/") and not self.tablet.flag(b"remounted"):
            return True
        return False

    def owner(self, canon):
        for prefix, owner in ((b"/mnt/sdcard", (b"system", b"sdcard_rw")),
                              (b"/data/app", (b"system", b"system")),
                              (b"/data", (b"system", b"system"))):
            if canon == prefix or canon.startswith(prefix + b"/"):
                return owner
        return (b"root", b"root")


def mode_text(st):
    kind = {stat.S_IFDIR: b"d", stat.S_IFLNK: b"l", stat.S_IFREG: b"-"}.get(stat.S_IFMT(st.st_mode), b"?")
    bits = b""
    for shift in (6, 3, 0):
        triple = (st.st_mode >> shift) & 7
        bits += (b"r" if triple & 4 else b"-") + (b"w" if triple & 2 else b"-") + (b"x" if triple & 1 else b"-")
    return kind + bits


def long_line(fs, canon, st, name):
    """One line of toolbox `ls -l`."""
    owner, group = fs.owner(canon)
    date = time.strftime("%Y-%m-%d %H:%M", time.gmtime(st.st_mtime)).encode()
    head = b"%s %-8s %-8s " % (mode_text(st), owner, group)
    if stat.S_ISREG(st.st_mode):
        return head + b"%8d %s %s\n" % (st.st_size, date, name)
    if stat.S_ISLNK(st.st_mode):
        return head + b"         %s %s -> %s\n" % (date, name, os.readlink(fs.real(canon)))
    return head + b"         %s %s\n" % (date, name)


# ---- The tablet's shell ----------------------------------------------------------

class Result:
    def __init__(self, status=0, out=b"", err=b""):
        self.status, self.out, self.err = status, out, err


class Shell:
    """A small sh: quoting, `;`, `&&`, `||`, redirections, $(...) and backticks."""

    def __init__(self, tablet, root=False):
        self.tablet = tablet
        self.fs = FileSystem(tablet)
        self.cwd = b"/"
        self.root = root or tablet.flag(b"root")
        self.exited = False

    def path(self, word):
        return normalise(word if word.startswith(b"/") else self.cwd + b"/" + word)

    # -- lexing --
    def run_line(self, line):
        """Runs a command line; returns the bytes it printed (stdout and stderr in order)."""
        try:
            commands = self.split(line)
        except FsError as error:
            return b"/system/bin/sh: syntax error: " + error.message + b"\n"
        output = b""
        status = 0
        for operator, words, redirects in commands:
            if operator == b"&&" and status != 0:
                continue
            if operator == b"||" and status == 0:
                continue
            result = self.run_words(words, redirects)
            status = result.status
            output += self.route(result, redirects)
            if self.exited:
                break
        return output

    def route(self, result, redirects):
        out, err = result.out, result.err
        for kind, target in redirects:
            if kind == b"2>&1":
                out, err = out + err, b""
            elif kind in (b">", b">>", b"2>"):
                data = err if kind == b"2>" else out
                if target != b"/dev/null":
                    try:
                        self.write_file(self.path(target), data, kind == b">>")
                    except FsError as error:
                        return b"/system/bin/sh: can't create %s: %s\n" % (target, error.message)
                if kind == b"2>":
                    err = b""
                else:
                    out = b""
        return out + err

    def split(self, line):
        """[(operator before, words, redirects)]; words are bytes after expansion."""
        commands = []
        operator = b";"
        words, redirects = [], []
        pending_redirect = None
        i = 0
        n = len(line)
        while True:
            while i < n and line[i:i + 1] in (b" ", b"\t"):
                i += 1
            if i >= n or line[i:i + 1] in (b";", b"\n") or line[i:i + 2] in (b"&&", b"||"):
                if words or redirects:
                    commands.append((operator, words, redirects))
                if i >= n:
                    break
                operator = line[i:i + 2] if line[i:i + 2] in (b"&&", b"||") else b";"
                i += len(operator) if operator != b";" else 1
                words, redirects = [], []
                continue
            for op in (b"2>&1", b"2>", b">>", b">"):
                if line.startswith(op, i):
                    i += len(op)
                    if op == b"2>&1":
                        redirects.append((op, b""))
                    else:
                        pending_redirect = op
                    break
            else:
                fields, i = self.word(line, i)
                if pending_redirect is not None:
                    redirects.append((pending_redirect, fields[0] if fields else b""))
                    pending_redirect = None
                else:
                    words.extend(fields)
        return commands

    def word(self, line, i):
        """Reads one word from i; returns (fields after splitting and globbing, new i)."""
        pieces = []  # (bytes, splittable, quoted)
        n = len(line)
        while i < n:
            c = line[i:i + 1]
            if c in (b" ", b"\t", b";", b"\n", b">") or line[i:i + 2] in (b"&&", b"||"):
                break
            if c == b"'":
                end = line.find(b"'", i + 1)
                if end < 0:
                    raise FsError(b"Unterminated quoted string")
                pieces.append((line[i + 1:end], False, True))
                i = end + 1
            elif c == b'"':
                i += 1
                text = b""
                while True:
                    if i >= n:
                        raise FsError(b"Unterminated quoted string")
                    c = line[i:i + 1]
                    if c == b'"':
                        i += 1
                        break
                    if c == b"\\" and line[i + 1:i + 2] in (b"$", b"`", b'"', b"\\"):
                        text += line[i + 1:i + 2]
                        i += 2
                    elif c in (b"$", b"`"):
                        value, i = self.expand(line, i)
                        text += value
                    else:
                        text += c
                        i += 1
                pieces.append((text, False, True))
            elif c == b"\\":
                pieces.append((line[i + 1:i + 2], False, True))
                i += 2
            elif c in (b"$", b"`"):
                value, i = self.expand(line, i)
                pieces.append((value, True, False))
            else:
                pieces.append((c, False, False))
                i += 1
        return self.fields(pieces), i

    def expand(self, line, i):
        """$(...), `...`, $NAME or ${NAME} at i; returns (value, new i)."""
        if line.startswith(b"$(", i):
            depth, j, quote = 1, i + 2, None
            while j < len(line) and depth:
                c = line[j:j + 1]
                if quote:
                    if c == quote:
                        quote = None
                elif c in (b"'", b'"'):
                    quote = c
                elif c == b"(":
                    depth += 1
                elif c == b")":
                    depth -= 1
                j += 1
            if depth:
                raise FsError(b"unterminated $(")
            return self.substitute(line[i + 2:j - 1]), j
        if line.startswith(b"`", i):
            end = line.find(b"`", i + 1)
            if end < 0:
                raise FsError(b"unterminated `")
            return self.substitute(line[i + 1:end]), end + 1
        j = i + 1
        if line.startswith(b"{", j):
            end = line.find(b"}", j)
            if end < 0:
                raise FsError(b"bad substitution")
            return self.variable(line[j + 1:end]), end + 1
        while j < len(line) and (line[j:j + 1].isalnum() or line[j:j + 1] == b"_"):
            j += 1
        if j == i + 1:
            return b"$", j
        return self.variable(line[i + 1:j]), j

    def variable(self, name):
        return {b"PATH": b"/sbin:/system/sbin:/system/bin:/system/xbin",
                b"ANDROID_DATA": b"/data", b"EXTERNAL_STORAGE": b"/mnt/sdcard",
                b"PWD": self.cwd}.get(name, b"")

    def substitute(self, command):
        inner = Shell(self.tablet, self.root)
        inner.cwd = self.cwd
        return inner.run_line(command).replace(b"\r\n", b"\n").rstrip(b"\n")

    def fields(self, pieces):
        if not pieces:
            return []
        fields = [[b"", False, False]]  # text, any quoted part, glob-able
        for text, splittable, quoted in pieces:
            if splittable:
                chunks = text.split()
                if text[:1].isspace() and fields[-1][0]:
                    fields.append([b"", False, False])
                for k, chunk in enumerate(chunks):
                    if k:
                        fields.append([b"", False, False])
                    fields[-1][0] += chunk
                if text[-1:].isspace() and chunks:
                    fields.append([b"", False, False])
            else:
                fields[-1][0] += text
                fields[-1][1] = fields[-1][1] or quoted
                if not quoted and any(ch in text for ch in (b"*", b"?", b"[")):
                    fields[-1][2] = True
        result = []
        for text, quoted, globbing in fields:
            if not text and not quoted:
                continue
            matches = self.glob(text) if globbing else []
            result.extend(matches or [text])
        return result

    def glob(self, pattern):
        folder, _, name = pattern.rpartition(b"/")
        base = self.path(folder if folder else (b"/" if pattern.startswith(b"/") else b"."))
        try:
            canon, _ = self.fs.stat(base)
            names = sorted(os.listdir(self.fs.real(canon)))
        except (FsError, OSError):
            return []
        hits = [x for x in names if fnmatch.fnmatchcase(x, name) and (name[:1] == b"." or x[:1] != b".")]
        return [(folder + b"/" if folder or pattern.startswith(b"/") else b"") + x for x in hits]

    # -- commands --
    def run_words(self, words, redirects):
        if not words:
            return Result()
        self.tablet.log(b"shell.log", words)
        name, args = words[0], words[1:]
        if name == b"busybox":
            if not self.tablet.flag(b"busybox"):
                return Result(127, err=b"/system/bin/sh: busybox: not found\n")
            if not args:
                return Result(0, b"BusyBox v1.19.4 multi-call binary.\n")
            name, args = args[0], args[1:]
            handler = {b"du": self.cmd_du, b"realpath": self.cmd_realpath, b"ls": self.cmd_ls,
                       b"cat": self.cmd_cat, b"rm": self.cmd_rm, b"mv": self.cmd_mv,
                       b"chmod": self.cmd_chmod, b"echo": self.cmd_echo}.get(name)
            if handler is None:
                return Result(1, err=b"%s: applet not found\n" % name)
            return handler(args)
        handler = getattr(self, "cmd_" + os.fsdecode(name), None) if name.isalnum() else None
        if handler is None:
            return Result(127, err=b"/system/bin/sh: %s: not found\n" % name)
        return handler(args)

    def cmd_getprop(self, args):
        props = self.tablet.key_values(b"props")
        if not args:
            return Result(0, b"".join(b"[%s]: [%s]\n" % kv for kv in sorted(props.items())))
        return Result(0, props.get(args[0], args[1] if len(args) > 1 else b"") + b"\n")

    def cmd_cat(self, args):
        result = Result()
        for arg in args:
            target = self.path(arg)
            if target in (b"/proc/cpuinfo", b"/proc/version"):
                result.out += self.tablet.read(target[len(b"/proc/"):])
                continue
            try:
                canon, st = self.fs.stat(target)
                if stat.S_ISDIR(st.st_mode):
                    raise FsError(b"Is a directory")
                with open(self.fs.real(canon), "rb") as f:
                    result.out += f.read()
            except FsError as error:
                result.status = 1
                result.err += b"%s: %s\n" % (arg, error.message)
        return result

    def readable_dir(self, canon):
        return self.root or not (canon == b"/data" or canon.startswith(b"/data/"))

    def cmd_ls(self, args):
        flags = set()
        paths = []
        for arg in args:
            if arg.startswith(b"-") and len(arg) > 1:
                flags.update(chr(c) for c in arg[1:])
            else:
                paths.append(arg)
        long_form = "l" in flags
        result = Result()
        for arg in paths or [b"."]:
            target = self.path(arg)
            try:
                # toolbox ls looks at the entry itself: a link is shown, not followed,
                # unless the path ends in "/"
                canon, st = self.fs.stat(target) if arg.endswith(b"/") else self.fs.lstat(target)
            except FsError as error:
                result.status = 1
                result.err += b"%s: %s\n" % (arg, error.message)
                continue
            if stat.S_ISDIR(st.st_mode) and "d" not in flags:
                if not self.readable_dir(canon):
                    result.status = 1
                    result.err += b"opendir failed, Permission denied\n"
                    continue
                names = sorted(os.listdir(self.fs.real(canon)))
                for name in names:
                    if name[:1] == b"." and "a" not in flags:
                        continue
                    child = normalise(canon + b"/" + name)
                    if long_form:
                        result.out += long_line(self.fs, child, os.lstat(self.fs.real(child)), name)
                    else:
                        result.out += name + b"\n"
            else:
                result.out += long_line(self.fs, canon, st, arg) if long_form else arg + b"\n"
        return result

    def cmd_du(self, args):
        human = b"-h" in args
        paths = [a for a in args if not a.startswith(b"-")] or [b"."]
        result = Result()

        def size_text(kib):
            # busybox: one decimal below 10 units, else a whole rounded number
            if not human:
                return b"%d" % kib
            value, unit, fraction = kib * 1024, 0, 0
            while value >= 1024:
                fraction = value % 1024
                value //= 1024
                unit += 1
            suffix = b" KMGT"[unit:unit + 1] if unit else b""
            if unit and value < 10:
                tenths = (fraction * 10 + 512) // 1024
                if tenths == 10:
                    value, tenths = value + 1, 0
                return b"%d.%d%s" % (value, tenths, suffix)
            if unit and fraction >= 512:
                value += 1
            return b"%d%s" % (value, suffix)

        def walk(canon, shown):
            st = os.lstat(self.fs.real(canon))
            total = (st.st_size + 4095) // 4096 * 4 if not stat.S_ISDIR(st.st_mode) else 4
            if stat.S_ISLNK(st.st_mode):
                return 0
            if stat.S_ISDIR(st.st_mode):
                for name in sorted(os.listdir(self.fs.real(canon))):
                    total += walk(normalise(canon + b"/" + name), shown + b"/" + name)
                result.out += b"%s\t%s\n" % (size_text(total), shown)
            return total

        for arg in paths:
            try:
                canon, st = self.fs.stat(self.path(arg))
            except FsError as error:
                result.status = 1
                result.err += b"du: %s: %s\n" % (arg, error.message)
                continue
            total = walk(canon, arg.rstrip(b"/") or b"/")
            if not stat.S_ISDIR(st.st_mode):
                result.out += b"%s\t%s\n" % (size_text(total), arg)
        return result

    def cmd_realpath(self, args):
        result = Result()
        for arg in args:
            try:
                canon, _ = self.fs.stat(self.path(arg))
                result.out += canon + b"\n"
            except FsError as error:
                result.status = 1
                result.err += b"realpath: %s: %s\n" % (arg, error.message)
        return result

    def check_writable(self, canon):
        if self.fs.read_only(canon):
            raise FsError(b"Read-only file system")

    def cmd_rm(self, args):
        recursive = any(a.startswith(b"-") and b"r" in a.lower() for a in args)
        force = any(a.startswith(b"-") and b"f" in a for a in args)
        result = Result()
        for arg in [a for a in args if not a.startswith(b"-")]:
            try:
                canon, st = self.fs.lstat(self.path(arg))
                self.check_writable(canon)
                real = self.fs.real(canon)
                if stat.S_ISDIR(st.st_mode):
                    if not recursive:
                        raise FsError(b"Is a directory")
                    shutil.rmtree(real)
                else:
                    os.unlink(real)
            except FsError as error:
                if force and error.message == b"No such file or directory":
                    continue
                result.status = 1
                result.err += b"rm failed for %s, %s\n" % (arg, error.message)
        return result

    def cmd_mv(self, args):
        if len(args) != 2:
            return Result(1, err=b"usage: mv [-fi] source target\n")
        source, target = self.path(args[0]), self.path(args[1])
        try:
            canon, _ = self.fs.lstat(source)
            self.check_writable(canon)
            parent = self.fs.resolve(target.rsplit(b"/", 1)[0] or b"/")
            dest = normalise(parent + b"/" + target.rsplit(b"/", 1)[1])
            try:
                if stat.S_ISDIR(self.fs.stat(dest)[1].st_mode):
                    dest = normalise(dest + b"/" + canon.rsplit(b"/", 1)[1])
            except FsError:
                pass
            self.check_writable(dest)
            os.rename(self.fs.real(canon), self.fs.real(dest))
        except FsError as error:
            return Result(1, err=b"failed on '%s' - %s\n" % (args[0], error.message))
        except OSError as error:
            return Result(1, err=b"failed on '%s' - %s\n" % (args[0], os.strerror(error.errno).encode()))
        return Result()

    def cmd_chmod(self, args):
        if len(args) < 2:
            return Result(1, err=b"Usage: chmod <MODE> <FILE>\n")
        try:
            mode = int(args[0], 8)
            if any(c not in b"01234567" for c in args[0]):
                raise ValueError
        except ValueError:
            return Result(1, err=b"Bad mode\n")
        result = Result()
        for arg in args[1:]:
            try:
                canon, _ = self.fs.stat(self.path(arg))
                self.check_writable(canon)
                os.chmod(self.fs.real(canon), mode)
            except FsError as error:
                result.status = 1
                result.err += b"Unable to chmod %s: %s\n" % (arg, error.message)
        return result

    def write_file(self, tpath, data, append=False):
        parent = self.fs.resolve(tpath.rsplit(b"/", 1)[0] or b"/")
        canon = normalise(parent + b"/" + tpath.rsplit(b"/", 1)[1])
        if not os.path.isdir(self.fs.real(parent)):
            raise FsError(b"No such file or directory")
        self.check_writable(canon)
        with open(self.fs.real(canon), "ab" if append else "wb") as f:
            f.write(data)

    def cmd_touch(self, args):
        result = Result()
        for arg in args:
            try:
                self.write_file(self.path(arg), b"", append=True)
            except FsError as error:
                result.status = 1
                result.err += b"touch: %s: %s\n" % (arg, error.message)
        return result

    def cmd_mkdir(self, args):
        result = Result()
        for arg in [a for a in args if not a.startswith(b"-")]:
            try:
                canon = self.path(arg)
                self.check_writable(canon)
                os.mkdir(self.fs.real(self.fs.resolve(canon.rsplit(b"/", 1)[0] or b"/")) + b"/" +
                         canon.rsplit(b"/", 1)[1])
            except FsError as error:
                result.status = 1
                result.err += b"mkdir failed for %s, %s\n" % (arg, error.message)
            except OSError as error:
                result.status = 1
                result.err += b"mkdir failed for %s, %s\n" % (arg, os.strerror(error.errno).encode())
        return result

    def cmd_echo(self, args):
        return Result(0, b" ".join(args) + b"\n")

    def cmd_pwd(self, args):
        return Result(0, self.cwd + b"\n")

    def cmd_id(self, args):
        if self.root:
            return Result(0, b"uid=0(root) gid=0(root)\n")
        return Result(0, b"uid=2000(shell) gid=2000(shell) groups=1003(graphics),1004(input),1007(log),"
                         b"1009(mount),1011(adb),1015(sdcard_rw),3001(net_bt_admin),3002(net_bt),3003(inet)\n")

    def cmd_cd(self, args):
        target = self.path(args[0]) if args else b"/"
        try:
            canon, st = self.fs.stat(target)
            if not stat.S_ISDIR(st.st_mode):
                raise FsError(b"")
        except FsError:
            return Result(2, err=b"/system/bin/sh: cd: %s: No such file or directory\n" % (args[0] if args else b"/"))
        self.cwd = canon
        return Result()

    def cmd_su(self, args):
        if not self.tablet.flag(b"su"):
            return Result(1, err=b"su: permission denied\n")
        if len(args) >= 2 and args[0] == b"-c":
            inner = Shell(self.tablet, True)
            inner.cwd = self.cwd
            return Result(0, inner.run_line(b" ".join(args[1:])))
        self.root = True
        return Result()

    def cmd_exit(self, args):
        self.exited = True
        return Result()

    def cmd_reboot(self, args):
        if args and args[0] == b"bootloader":
            self.tablet.set_mode("loader")
        return Result()

    def cmd_mount(self, args):
        if b"remount,rw" in b" ".join(args) and b"/system" in args:
            if not self.root:
                return Result(1, err=b"mount: Operation not permitted\n")
            self.tablet.write(b"flags", self.tablet.read(b"flags").rstrip(b"\n") + b"\nremounted=1\n")
        return Result()


# ---- The phone beside the tablet ------------------------------------------------


class Phone:
    """A phone adb lists beside the tablet: it tells its properties and ignores the rest."""

    PROPS = {b"ro.product.model": b"Simulated Phone", b"ro.product.brand": b"generic",
             b"ro.build.version.release": b"2.3.6"}

    def __init__(self, serial):
        self.serial = serial

    def run(self, adb, command, args):
        words = b" ".join(args).split()
        if command == b"shell" and len(words) >= 2 and words[0] == b"getprop":
            adb.say(self.PROPS.get(words[1], b"") + b"\n")
        elif command == b"get-serialno":
            adb.say(self.serial + b"\n")
        elif command == b"get-state":
            adb.say(b"device\n")
        return 0


# ---- adb's own commands ----------------------------------------------------------

class Adb:
    def __init__(self, tablet):
        self.tablet = tablet
        self.out = sys.stdout.buffer

    def say(self, data):
        self.out.write(crlf(data))
        self.out.flush()

    def fail(self, message, status=1):
        sys.stderr.buffer.write(crlf(message))
        sys.stderr.buffer.flush()
        return status

    def listed(self):
        """The serials adb lists, with their state words: the phone first, then the tablet."""
        devices = []
        phone = self.tablet.phone()
        if phone is not None:
            devices.append((phone.serial, b"device"))
        mode = self.tablet.mode()
        if mode == "normal":
            devices.append((self.tablet.serial(), b"device"))
        elif mode == "noaccess":
            devices.append((self.tablet.serial(), b"no permissions (%s); see [%s]" % (NO_PERMISSION_HELP, HELP_URL)))
        elif mode in ("offline", "unauthorized"):
            devices.append((self.tablet.serial(), mode.encode()))
        return devices

    def device_error(self, serial):
        """None when the tablet answers; else the exit status after printing adb's error."""
        mode = self.tablet.mode()
        listed = [s for s, _ in self.listed()]
        if serial is not None and serial != self.tablet.serial() and serial not in listed:
            return self.fail(b"error: device '%s' not found\n" % serial)
        if serial is None and len(listed) > 1:
            return self.fail(b"error: more than one device/emulator\n")
        if mode == "normal":
            return None
        if mode == "noaccess":
            return self.fail(b"error: insufficient permissions for device: %s\nSee [%s] for more information\n"
                             % (NO_PERMISSION_HELP, HELP_URL))
        if mode == "offline":
            return self.fail(b"error: device offline\n")
        if mode == "unauthorized":
            return self.fail(b"error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
                             b"Try 'adb kill-server' if that seems wrong.\n"
                             b"Otherwise check for a confirmation dialog on your device.\n")
        return self.fail(b"error: no devices/emulators found\n")

    def run(self, argv):
        serial = None
        while argv and argv[0] in (b"-s", b"-d", b"-e"):
            if argv[0] == b"-s":
                if len(argv) < 2:
                    return self.fail(b"adb: -s requires an argument\n")
                serial = argv[1]
                argv = argv[2:]
            else:
                argv = argv[1:]
        if not argv:
            return self.fail(b"adb: usage: no command specified\n")
        command, args = argv[0], argv[1:]
        if command == b"devices":
            return self.devices()
        if command in (b"kill-server", b"start-server"):
            return 0
        if command == b"version":
            self.say(b"Android Debug Bridge version 1.0.31 (simulated)\n")
            return 0
        phone = self.tablet.phone()
        if phone is not None and (serial == phone.serial or (serial is None and [s for s, _ in self.listed()] == [phone.serial])):
            return phone.run(self, command, args)
        error = self.device_error(serial)
        if error is not None:
            return error
        handler = {b"shell": self.shell, b"reboot": self.reboot, b"remount": self.remount,
                   b"install": self.install, b"push": self.push, b"pull": self.pull,
                   b"get-serialno": self.get_serialno, b"get-state": self.get_state,
                   b"wait-for-device": lambda a: 0}.get(command)
        if handler is None:
            return self.fail(b"adb: unknown command %s\n" % command)
        return handler(args)

    def devices(self):
        text = b"List of devices attached \n"
        for serial, state in self.listed():
            text += b"%s\t%s\n" % (serial, state)
        self.say(text + b"\n")
        return 0

    def get_serialno(self, args):
        self.say(self.tablet.serial() + b"\n")
        return 0

    def get_state(self, args):
        self.say(b"device\n")
        return 0

    def shell(self, args):
        shell = Shell(self.tablet)
        if args:
            self.say(shell.run_line(b" ".join(args)))
            return 0
        # Interactive: the tablet's pty echoes each line and prompts again.
        stdin = sys.stdin.buffer
        while not shell.exited:
            self.out.write(b"# " if shell.root else b"$ ")
            self.out.flush()
            line = stdin.readline()
            if not line:
                break
            line = line.rstrip(b"\n").rstrip(b"\r")
            self.say(line + b"\n")
            self.tablet.log(b"adb.log", [b"<stdin>", line])
            self.say(shell.run_line(line))
        return 0

    def reboot(self, args):
        if args and args[0] == b"bootloader":
            self.tablet.set_mode("loader")
        return 0

    def remount(self, args):
        if not self.tablet.flag(b"remount"):
            self.say(b"remount failed: Operation not permitted\n")
            return 1
        flags = self.tablet.read(b"flags")
        if b"remounted=1" not in flags:
            self.tablet.write(b"flags", flags.rstrip(b"\n") + b"\nremounted=1\n")
        self.say(b"remount succeeded\n")
        return 0

    def rate(self, size, started):
        seconds = max(time.time() - started, 0.001)
        return b"%d KB/s (%d bytes in %.3fs)\n" % (size / 1024 / seconds, size, seconds)

    def remote_target(self, fs, tpath, local_name):
        """Canonical tablet path of a push target; into the folder when it is one."""
        try:
            canon, st = fs.stat(tpath)
            if stat.S_ISDIR(st.st_mode):
                return normalise(canon + b"/" + local_name)
            return canon
        except FsError:
            parent = fs.resolve(tpath.rsplit(b"/", 1)[0] or b"/")
            return normalise(parent + b"/" + tpath.rsplit(b"/", 1)[1])

    def copy_in(self, fs, local, canon):
        if self.tablet.flag(b"ascii_names_only") and any(c >= 0x80 for c in canon):
            raise FsError(b"Invalid argument")
        parent = canon.rsplit(b"/", 1)[0] or b"/"
        if not os.path.isdir(fs.real(parent)):
            raise FsError(b"No such file or directory")
        if fs.read_only(canon):
            raise FsError(b"Read-only file system")
        shutil.copyfile(local, fs.real(canon))

    def push(self, args):
        if len(args) < 2:
            return self.fail(b"adb: usage: push requires an argument\n")
        local, remote = args[0], args[1]
        fs = FileSystem(self.tablet)
        started = time.time()
        if not os.path.exists(local):
            return self.fail(b"adb: error: cannot stat '%s': No such file or directory\n" % local)
        target = self.remote_target(fs, normalise(remote), os.path.basename(local.rstrip(b"/")))
        try:
            if os.path.isdir(local):
                count = 0
                size = 0
                for folder, dirs, files in os.walk(local):
                    dirs.sort()
                    relative = os.path.relpath(folder, local)
                    tfolder = target if relative == b"." else normalise(target + b"/" + relative)
                    if not os.path.isdir(fs.real(tfolder)):
                        if fs.read_only(tfolder):
                            raise FsError(b"Read-only file system")
                        os.makedirs(fs.real(tfolder))
                    for name in sorted(files):
                        self.say(b"push: %s -> %s\n" % (os.path.join(folder, name), tfolder + b"/" + name))
                        self.copy_in(fs, os.path.join(folder, name), tfolder + b"/" + name)
                        count += 1
                        size += os.path.getsize(os.path.join(folder, name))
                self.say(b"%d files pushed. 0 files skipped.\n" % count + self.rate(size, started))
            else:
                self.copy_in(fs, local, target)
                self.say(self.rate(os.path.getsize(local), started))
        except FsError as error:
            return self.fail(b"failed to copy '%s' to '%s': %s\n" % (local, remote, error.message))
        return 0

    def pull(self, args):
        if not args:
            return self.fail(b"adb: usage: pull requires an argument\n")
        remote = normalise(args[0])
        local = args[1] if len(args) > 1 else b"."
        fs = FileSystem(self.tablet)
        started = time.time()
        try:
            canon, st = fs.stat(remote)
        except FsError:
            return self.fail(b"remote object '%s' does not exist\n" % args[0])
        name = remote.rsplit(b"/", 1)[1] or b"root"
        self.pause()
        try:
            if stat.S_ISDIR(st.st_mode):
                target = os.path.join(local, name) if os.path.isdir(local) else local
                count = size = 0
                for folder, dirs, files in os.walk(fs.real(canon)):
                    dirs.sort()
                    relative = os.path.relpath(folder, fs.real(canon))
                    lfolder = target if relative == b"." else os.path.join(target, relative)
                    os.makedirs(lfolder, exist_ok=True)
                    for fname in sorted(files):
                        shown = args[0].rstrip(b"/") + (b"" if relative == b"." else b"/" + relative)
                        self.say(b"pull: %s/%s -> %s\n" % (shown, fname, os.path.join(lfolder, fname)))
                        shutil.copyfile(os.path.join(folder, fname), os.path.join(lfolder, fname))
                        count += 1
                        size += os.path.getsize(os.path.join(folder, fname))
                self.say(b"%d files pulled. 0 files skipped.\n" % count + self.rate(size, started))
            else:
                target = os.path.join(local, name) if os.path.isdir(local) else local
                shutil.copyfile(fs.real(canon), target)
                self.say(self.rate(st.st_size, started))
        except OSError as error:
            return self.fail(b"cannot create '%s': %s\n" % (local, os.strerror(error.errno).encode()))
        return 0

    def pause(self):
        """flags `slow=SECONDS`: installs and pulls take that long, like a big package."""
        try:
            time.sleep(float(self.tablet.key_values(b"flags").get(b"slow", b"0")))
        except ValueError:
            pass

    def install(self, args):
        files = [a for a in args if not a.startswith(b"-")]
        if not files:
            return self.fail(b"adb: usage: install requires an argument\n")
        local = files[-1]
        if not os.path.isfile(local):
            return self.fail(b"can't find '%s' to install\n" % local)
        self.pause()
        started = time.time()
        name = os.path.basename(local)
        if self.tablet.flag(b"ascii_names_only") and any(c >= 0x80 for c in name):
            # The push to /data/local/tmp fails as on a FAT card; adb still exits 0.
            self.say(b"failed to copy '%s' to '/data/local/tmp/%s': Invalid argument\n" % (local, name))
            return 0
        self.say(self.rate(os.path.getsize(local), started) + b"\tpkg: /data/local/tmp/%s\n" % name)
        with open(local, "rb") as f:
            if f.read(4) != b"PK\x03\x04":
                self.say(b"Failure [INSTALL_FAILED_INVALID_APK]\n")
                return 0
        package = name[:-4] if name.lower().endswith(b".apk") else name
        target = FileSystem(self.tablet).real(b"/data/app")
        os.makedirs(target, exist_ok=True)
        shutil.copyfile(local, os.path.join(target, package + b"-1.apk"))
        self.say(b"Success\n")
        return 0


def main():
    argv = [os.fsencode(a) for a in sys.argv[1:]]
    folder = os.environ.get("SLABKIT_SIMULATOR", "")
    if not folder:
        sys.stderr.write("adb (simulated): SLABKIT_SIMULATOR names no state folder\n")
        return 1
    tablet = Tablet(os.fsencode(folder))
    try:
        tablet.log(b"adb.log", argv)
    except OSError:
        pass
    return Adb(tablet).run(argv)


if __name__ == "__main__":
    sys.exit(main())
