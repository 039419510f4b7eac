#!/usr/bin/env python3
"""Restores the static Qt for the Windows cross-build from a prepared archive.

    restore-qt.py --archives DIR --cache CACHE --name qt-6.4.2-mingw-<hash>

Looks for DIR/<name>.tar.xz. The archive is read once, through one descriptor, into a private
copy in a temporary folder beside CACHE/<name> while its SHA-256 is computed; that digest must
be the one DIR/README.md gives for the archive, when it gives one. Then the copy's listing is
checked before anything is unpacked: only regular files and folders, every path inside the one
top folder <name>, none absolute or with "..", no links of any kind, no device or set-id bits,
bounded count and size, and a whole Qt (lib/cmake/Qt6/Qt6Config.cmake). Only then is it
unpacked, beside the cache folder, and the top folder renamed into place.

Exit status: 0 restored; 3 no archive of that name (the archives there are listed); 1 refused
or failed (nothing is left behind); 2 usage.
"""

import argparse
import hashlib
import os
import re
import shutil
import stat
import sys
import tarfile
import tempfile

NO_ARCHIVE = 3
MAX_MEMBERS = 100_000
MAX_BYTES = 2 << 30  # unpacked; the real one is about 107 MB
QT_CONFIG = "lib/cmake/Qt6/Qt6Config.cmake"
CHUNK = 1 << 20


class Refused(Exception):
    pass


def say(text):
    print("restore-qt: " + text, file=sys.stderr)


def published_digest(readme, archive_name):
    """The SHA-256 the README gives for the archive: the first "SHA-256:" line at or after the
    first line that names it. None when the README is missing or gives none."""
    try:
        with open(readme, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return None
    named = False
    for line in lines:
        named = named or archive_name in line
        if not named:
            continue
        m = re.search(r"SHA-?256\W*([0-9a-fA-F]{64})\b", line, re.IGNORECASE)
        if m:
            return m.group(1).lower()
    return None


def private_copy(archive, dest):
    """Copies the archive through one descriptor (a regular file, no link followed) and returns
    the SHA-256 of exactly the bytes copied."""
    digest = hashlib.sha256()
    fd = os.open(archive, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    with os.fdopen(fd, "rb") as src:
        if not stat.S_ISREG(os.fstat(src.fileno()).st_mode):
            raise Refused(f"{archive} is not a regular file")
        with open(dest, "xb") as out:
            while chunk := src.read(CHUNK):
                digest.update(chunk)
                out.write(chunk)
    return digest.hexdigest()


def check_member(m, top):
    name = m.name
    if "\\" in name or "\0" in name:
        raise Refused(f"odd characters in {name!r}")
    if name.startswith("/"):
        raise Refused(f"absolute path {name!r}")
    parts = [p for p in name.split("/") if p not in ("", ".")]
    if not parts or parts[0] != top:
        raise Refused(f"{name!r} lies outside the top folder {top}/")
    if ".." in parts:
        raise Refused(f"{name!r} climbs out with ..")
    if m.issym() or m.islnk():
        raise Refused(f"{name!r} is a link (to {m.linkname!r}); links are not accepted")
    if not (m.isfile() or m.isdir()):
        raise Refused(f"{name!r} is neither a file nor a folder")
    if m.mode & ~0o777:
        raise Refused(f"{name!r} has set-id or sticky bits ({oct(m.mode)})")
    if len(parts) == 1 and not m.isdir():
        raise Refused(f"the top entry {name!r} is not a folder")
    return "/".join(parts)


def check_listing(tar, top):
    members, total, seen = [], 0, set()
    for m in tar:
        members.append(m)
        if len(members) > MAX_MEMBERS:
            raise Refused(f"more than {MAX_MEMBERS} entries")
        seen.add(check_member(m, top))
        total += m.size
        if total > MAX_BYTES:
            raise Refused(f"more than {MAX_BYTES >> 20} MiB unpacked")
    if f"{top}/{QT_CONFIG}" not in seen:
        raise Refused(f"no {top}/{QT_CONFIG}: not a whole Qt")
    return members


def unpack(copy, top, into):
    with tarfile.open(copy, "r:xz") as tar:
        members = check_listing(tar, top)
    # A second, fresh read of the same private copy: nothing can have changed it.
    uid, gid = os.getuid(), os.getgid()
    with tarfile.open(copy, "r:xz") as tar:
        by_name = {m.name: m for m in tar.getmembers()}
        if sorted(by_name) != sorted(m.name for m in members):
            raise Refused("the archive read differently the second time")
        for m in by_name.values():
            m.uid, m.gid, m.uname, m.gname = uid, gid, "", ""
        kwargs = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
        tar.extractall(into, members=list(by_name.values()), numeric_owner=True, **kwargs)


def restore(archives, cache, name):
    archive_name = name + ".tar.xz"
    archive = os.path.join(archives, archive_name)
    target = os.path.join(cache, name)
    if os.path.lexists(target):
        raise Refused(f"{target} exists already; remove it first")
    if not os.path.isfile(archive):
        others = []
        if os.path.isdir(archives):
            others = sorted(f for f in os.listdir(archives) if re.fullmatch(r"qt-.*\.tar\.xz", f))
        say(f"no {archive_name} in {archives}")
        if others:
            say("there: " + ", ".join(others) + " (made from another recipe)")
        return NO_ARCHIVE

    os.makedirs(cache, mode=0o755, exist_ok=True)
    work = tempfile.mkdtemp(prefix=f".restore-{name}.", dir=cache)
    try:
        copy = os.path.join(work, archive_name)
        actual = private_copy(archive, copy)
        expected = published_digest(os.path.join(archives, "README.md"), archive_name)
        if expected is None:
            say(f"no SHA-256 published for {archive_name} in {archives}/README.md; "
                f"checking its contents only (SHA-256 {actual})")
        elif actual != expected:
            raise Refused(f"SHA-256 of {archive} is {actual}, the README says {expected}")
        tree = os.path.join(work, "tree")
        os.mkdir(tree, 0o700)
        unpack(copy, name, tree)
        os.rename(os.path.join(tree, name), target)
        say(f"restored {target} from {archive}")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description="Restore the static Qt from a checked archive.")
    p.add_argument("--archives", required=True, help="folder holding <name>.tar.xz")
    p.add_argument("--cache", required=True, help="cache folder that receives <name>/")
    p.add_argument("--name", required=True, help="qt-<version>-mingw-<hash>")
    a = p.parse_args()
    if not re.fullmatch(r"qt-[0-9.]+-mingw-[0-9a-f]{12}", a.name):
        say(f"not a Qt cache name: {a.name}")
        return 2
    try:
        return restore(a.archives, a.cache, a.name)
    except (Refused, OSError, tarfile.TarError, EOFError) as e:
        say(f"refused {a.name}.tar.xz: {e}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
