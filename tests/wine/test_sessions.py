#!/usr/bin/env python3
"""How a reused prefix is put back between scenarios (sessions.py): the
files of drive_c against the template, and the commands that turn a saved
registry branch back into the one the session began with. A fault here
would let one scenario's traces reach the next, so these run on the host
without Wine."""

import os
import tempfile
import time
import unittest

import sessions


def tree(root):
    """Every entry below root: kind, and a file's bytes and mode."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                found[relative] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[relative] = ("folder",)
            else:
                with open(path, "rb") as f:
                    found[relative] = ("file", f.read(), os.stat(path).st_mode, os.stat(path).st_mtime_ns)
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, ns=(mtime, mtime))


class ResetFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.template = os.path.join(self.folder.name, "template")
        self.prefix = os.path.join(self.folder.name, "prefix")
        write(os.path.join(self.template, "windows", "win.ini"), b"[windows]\r\n", 10**18)
        write(os.path.join(self.template, "windows", "system32", "kernel32.dll"), b"MZ placeholder", 10**18)
        write(os.path.join(self.template, "users", "root", "Desktop", "keep.txt"), b"keep", 10**18)
        os.makedirs(os.path.join(self.template, "ProgramData"))
        # The clone, as wine-sandbox makes it: system32 hard-linked.
        os.makedirs(os.path.join(self.prefix, "windows", "system32"))
        os.link(os.path.join(self.template, "windows", "system32", "kernel32.dll"),
                os.path.join(self.prefix, "windows", "system32", "kernel32.dll"))
        for relative in ("windows/win.ini", "users/root/Desktop/keep.txt"):
            write(os.path.join(self.prefix, relative), read(os.path.join(self.template, relative)),
                  10**18)
        os.makedirs(os.path.join(self.prefix, "ProgramData"))
        write(os.path.join(self.prefix, sessions.TOOLS, "robot.exe"), b"robot")
        time.sleep(0.02)
        self.since = time.time_ns()
        time.sleep(0.02)

    def tearDown(self):
        self.folder.cleanup()

    def reset(self):
        sessions.reset_files(self.template, self.prefix, self.since)
        ours = tree(self.prefix)
        tools = {k: v for k, v in ours.items() if k.split(os.sep)[0] == sessions.TOOLS}
        self.assertEqual({k: v for k, v in ours.items() if k not in tools}, tree(self.template))
        self.assertEqual(tools[os.path.join(sessions.TOOLS, "robot.exe")][1], b"robot")

    def test_what_a_scenario_changes_goes_back(self):
        cases = {
            # Same size and date as the template's: only its status changed.
            "a file rewritten with the template's size and date":
                lambda p: write(os.path.join(p, "windows", "win.ini"), b"[WINDOWS]\r\n", 10**18),
            "a file written with an older date":
                lambda p: write(os.path.join(p, "users", "root", "Desktop", "keep.txt"), b"changed!", 10**9),
            "a file made": lambda p: write(os.path.join(p, "Apps", "Product", "hello.txt"), b"hello"),
            "a file deleted": lambda p: os.unlink(os.path.join(p, "users", "root", "Desktop", "keep.txt")),
            "a folder deleted": lambda p: os.rmdir(os.path.join(p, "ProgramData")),
            "a folder made a file": lambda p: (os.rmdir(os.path.join(p, "ProgramData")),
                                               write(os.path.join(p, "ProgramData"), b"x")),
            "a file made read-only": lambda p: os.chmod(os.path.join(p, "windows", "win.ini"), 0o444),
            "a file added to a linked folder":
                lambda p: write(os.path.join(p, "windows", "system32", "shared.dll"), b"MZ"),
            "a linked file replaced":
                lambda p: (os.unlink(os.path.join(p, "windows", "system32", "kernel32.dll")),
                           write(os.path.join(p, "windows", "system32", "kernel32.dll"), b"other")),
            "a link to a folder": lambda p: os.symlink(os.path.join(p, "ProgramData"),
                                                       os.path.join(p, "users", "root", "Desktop", "junction")),
            "a read-only folder with a file in it":
                lambda p: (write(os.path.join(p, "Locked", "inner.txt"), b"x"),
                           os.chmod(os.path.join(p, "Locked"), 0o555)),
        }
        for name, change in cases.items():
            with self.subTest(name):
                change(self.prefix)
                self.reset()
                self.since = time.time_ns()
                time.sleep(0.02)
        # A file put back in the linked folder is linked again, not copied.
        self.assertTrue(os.path.samefile(os.path.join(self.prefix, "windows", "system32", "kernel32.dll"),
                                         os.path.join(self.template, "windows", "system32", "kernel32.dll")))


BASE = r'''WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64

[Software\\Classes\\.txt] 1797154762
#time=1dd8ae5d599a762
@="txtfile"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts] 1797154762
#time=1dd8ae5d599a763
"Courier"="coure.fon"
"Multi"=str(7):"a\0b\0"
"Path"=str(2):"%SystemRoot%\\system32"
"Size"=dword:00000010

[Software\\Vendor\\Keep] 1797154762
#time=1dd8ae5d599a764
"Blob"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\
  18,19,1a
"Caf\x00e9"="\"quoted\"\n"
'''


def branch(text):
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="latin-1") as f:
        f.write(text)
    try:
        return sessions.read_branch(f.name)
    finally:
        os.unlink(f.name)


class RegistryCommands(unittest.TestCase):
    def commands(self, now_text):
        return sessions.registry_commands("HKLM", branch(BASE), branch(now_text))

    def test_an_unchanged_branch_needs_nothing_whatever_its_times(self):
        later = BASE.replace("1797154762", "1800000000").replace("#time=1dd8ae5d599a7", "#time=1dd9000000000")
        self.assertEqual(self.commands(later), [])
        self.assertTrue(sessions.same_branch(branch(BASE), branch(later)))

    def test_differences_become_the_commands_that_undo_them(self):
        fonts = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
        cases = [
            ("a key made below one that only led to others",
             BASE + '\n[Software\\\\Vendor\\\\Product\\\\Sub] 1\n#time=1\n"a"="b"\n',
             ["regdelete\tHKLM\tSoftware\\Vendor\\Product"]),
            ("a product's key made at the top",
             BASE + '\n[Zz\\\\Deep\\\\Er] 1\n#time=1\n',
             ["regdelete\tHKLM\tZz"]),
            ("a value given to a key that only led to others",
             BASE + '\n[Software\\\\Vendor] 1\n#time=1\n"Installed"=dword:00000001\n',
             ["regunset\tHKLM\tSoftware\\Vendor\tInstalled"]),
            ("a value added and one changed",
             BASE.replace('"Courier"="coure.fon"', '"Courier"="other.fon"\n"Scenario Mono (TrueType)"="m.ttf"'),
             [f"regunset\tHKLM\t{fonts}\tScenario Mono (TrueType)",
              f"regset\tHKLM\t{fonts}\tCourier\t1\t" + "coure.fon\0".encode("utf-16-le").hex()]),
            ("values of every kind deleted",
             BASE.replace('"Multi"=str(7):"a\\0b\\0"\n', "").replace('"Path"=str(2):"%SystemRoot%\\\\system32"\n', "")
                 .replace('"Size"=dword:00000010\n', ""),
             [f"regset\tHKLM\t{fonts}\tMulti\t7\t" + "a\0b\0\0".encode("utf-16-le").hex(),
              f"regset\tHKLM\t{fonts}\tPath\t2\t" + "%SystemRoot%\\system32\0".encode("utf-16-le").hex(),
              f"regset\tHKLM\t{fonts}\tSize\t4\t10000000"]),
            ("a key deleted with its escaped names and long data",
             BASE[:BASE.index("[Software\\\\Vendor\\\\Keep]")],
             ["regkey\tHKLM\tSoftware\\Vendor\\Keep",
              "regset\tHKLM\tSoftware\\Vendor\\Keep\tBlob\t3\t" + bytes(range(1, 27)).hex(),
              "regset\tHKLM\tSoftware\\Vendor\\Keep\tCaf\u00e9\t1\t" + '"quoted"\n\0'.encode("utf-16-le").hex()]),
            ("a default value changed",
             BASE.replace('@="txtfile"', '@="Product.Document"'),
             ["regset\tHKLM\tSoftware\\Classes\\.txt\t\t1\t" + "txtfile\0".encode("utf-16-le").hex()]),
        ]
        for name, now, expected in cases:
            with self.subTest(name):
                self.assertEqual(sorted(self.commands(now)), sorted(expected))
                self.assertFalse(sessions.same_branch(branch(BASE), branch(now)))

    def test_a_name_the_commands_cannot_carry_is_refused(self):
        with self.assertRaises(ValueError):
            self.commands(BASE + '\n[Software\\\\Tab\\tKey] 1\n#time=1\n')


if __name__ == "__main__":
    unittest.main()
