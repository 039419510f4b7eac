#!/usr/bin/env python3
"""The Qt archive restore of the Windows cross-build: a good archive lands in the cache folder;
any archive with a link, a path leaving its one top folder, a wrong digest or no whole Qt is
refused before anything is unpacked, and leaves nothing behind.

    restore_qt_test.py PATH/TO/restore-qt.py
"""

import hashlib
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest

SCRIPT = None
NAME = "qt-6.4.2-mingw-0123456789ab"
CONFIG = f"{NAME}/lib/cmake/Qt6/Qt6Config.cmake"


def entry(name, kind=tarfile.REGTYPE, data=b"", mode=0o644, link=""):
    return {"name": name, "kind": kind, "data": data, "mode": mode, "link": link}


def folder(name):
    return entry(name, tarfile.DIRTYPE, mode=0o755)


WHOLE_QT = [folder(NAME), folder(f"{NAME}/lib"), entry(CONFIG, data=b"# Qt6\n")]


def make_archive(path, entries):
    if os.path.lexists(path):
        os.remove(path)
    with tarfile.open(path, "w:xz") as tar:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            info.type = e["kind"]
            info.mode = e["mode"]
            info.linkname = e["link"]
            info.size = len(e["data"]) if e["kind"] == tarfile.REGTYPE else 0
            tar.addfile(info, io.BytesIO(e["data"]) if info.size else None)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class RestoreQtTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="dln7w-restore-qt-")
        self.archives = os.path.join(self.scratch.name, "shared", "cache")
        self.cache = os.path.join(self.scratch.name, "cache")
        os.makedirs(self.archives)
        self.archive = os.path.join(self.archives, NAME + ".tar.xz")

    def tearDown(self):
        self.scratch.cleanup()

    def publish(self, digest):
        with open(os.path.join(self.archives, "README.md"), "w", encoding="utf-8") as f:
            f.write(f"`{NAME}.tar.xz` is the folder ...\n\nSHA-256: {digest}\n")

    def run_restore(self):
        done = subprocess.run(
            [sys.executable, SCRIPT, "--archives", self.archives, "--cache", self.cache,
             "--name", NAME], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stderr

    def leftovers(self):
        return sorted(os.listdir(self.cache)) if os.path.isdir(self.cache) else []

    def test_a_good_archive_lands_in_the_cache_folder(self):
        make_archive(self.archive, WHOLE_QT)
        self.publish(sha256(self.archive))
        rc, err = self.run_restore()
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.leftovers(), [NAME])  # no temporary folder, no copy
        with open(os.path.join(self.cache, CONFIG), "rb") as f:
            self.assertEqual(f.read(), b"# Qt6\n")

    def test_without_a_published_digest_the_contents_are_still_checked(self):
        make_archive(self.archive, WHOLE_QT)
        rc, err = self.run_restore()
        self.assertEqual(rc, 0, err)
        self.assertIn("no SHA-256 published", err)

    def test_refused_archives_leave_nothing_behind(self):
        # Each archive is the whole Qt above plus one bad entry (or minus the Qt), published
        # with its right digest, so that only its listing can refuse it.
        cases = [
            ("symlink leaving the folder", [entry(f"{NAME}/lib/x", tarfile.SYMTYPE, link="/etc/passwd")], "link"),
            ("symlink inside the folder", [entry(f"{NAME}/lib/y", tarfile.SYMTYPE, link="cmake")], "link"),
            ("hard link", [entry(f"{NAME}/lib/z", tarfile.LNKTYPE, link=CONFIG)], "link"),
            ("absolute path", [entry("/tmp/dln7w-evil")], "absolute"),
            ("dot-dot path", [entry(f"{NAME}/../evil")], ".."),
            ("second top folder", [folder("other"), entry("other/file")], "outside"),
            ("file beside the folder", [entry("stray.txt")], "outside"),
            ("fifo", [entry(f"{NAME}/fifo", tarfile.FIFOTYPE)], "neither"),
            ("device node", [entry(f"{NAME}/dev", tarfile.CHRTYPE)], "neither"),
            ("set-uid program", [entry(f"{NAME}/bin", data=b"x", mode=0o4755)], "set-id"),
        ]
        for label, extra, why in cases:
            with self.subTest(label):
                make_archive(self.archive, WHOLE_QT + extra)
                self.publish(sha256(self.archive))
                rc, err = self.run_restore()
                self.assertEqual(rc, 1, err)
                self.assertIn(why, err)
                self.assertEqual(self.leftovers(), [])
        self.assertFalse(os.path.exists("/tmp/dln7w-evil"))

    def test_not_a_whole_qt_is_refused(self):
        make_archive(self.archive, [folder(NAME), entry(f"{NAME}/README")])
        self.publish(sha256(self.archive))
        rc, err = self.run_restore()
        self.assertEqual(rc, 1, err)
        self.assertIn("not a whole Qt", err)
        self.assertEqual(self.leftovers(), [])

    def test_a_digest_other_than_the_published_one_is_refused(self):
        make_archive(self.archive, WHOLE_QT)
        self.publish("0" * 64)
        rc, err = self.run_restore()
        self.assertEqual(rc, 1, err)
        self.assertIn("SHA-256", err)
        self.assertEqual(self.leftovers(), [])

    def test_an_archive_that_is_a_link_is_refused(self):
        real = os.path.join(self.scratch.name, "elsewhere.tar.xz")
        make_archive(real, WHOLE_QT)
        os.symlink(real, self.archive)
        rc, err = self.run_restore()
        self.assertEqual(rc, 1, err)
        self.assertEqual(self.leftovers(), [])

    def test_another_recipes_archive_is_named_and_not_used(self):
        make_archive(os.path.join(self.archives, "qt-6.4.2-mingw-fedcba987654.tar.xz"), WHOLE_QT)
        rc, err = self.run_restore()
        self.assertEqual(rc, 3, err)
        self.assertIn(f"no {NAME}.tar.xz", err)
        self.assertIn("qt-6.4.2-mingw-fedcba987654.tar.xz", err)
        self.assertEqual(self.leftovers(), [])

    def test_an_existing_cache_folder_is_left_alone(self):
        make_archive(self.archive, WHOLE_QT)
        os.makedirs(os.path.join(self.cache, NAME, "mine"))
        rc, err = self.run_restore()
        self.assertEqual(rc, 1, err)
        self.assertEqual(os.listdir(os.path.join(self.cache, NAME)), ["mine"])


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main(verbosity=2)
