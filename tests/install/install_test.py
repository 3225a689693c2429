"""The user install, as a user runs it: scripts/install.sh into a fresh temporary HOME per case, the
installed program started through its link, and the uninstall. The first case builds the release
program; the cases after it find it built.

    install_test.py --script scripts/install.sh
"""

import argparse
import filecmp
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = None
NAME = "kestrune-wadbrook"
SIZES = (18, 48, 256)


def files_under(root):
    """Every file and link below root, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class UserInstall(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kw install home ")
        self.data = os.path.join(self.home, ".local", "share")
        self.folder = os.path.join(self.data, NAME)
        self.link = os.path.join(self.home, ".local", "bin", NAME)
        self.entry = os.path.join(self.data, "applications", NAME + ".desktop")
        self.icons = [os.path.join(self.data, "icons", "hicolor", f"{s}x{s}", "apps", NAME + ".png") for s in SIZES]
        self.manual = os.path.join(self.data, "man", "man6", NAME + ".6")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_")) and k != "DISPLAY"}
        env["HOME"] = self.home
        return env

    def install(self, *arguments):
        done = subprocess.run([SCRIPT, *arguments], env=self.environment(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1200)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, output)
        return output

    def man(self, *arguments):
        """man as the user runs it once the install's link folder is on PATH, with no MANPATH."""
        env = {k: v for k, v in self.environment().items() if not k.startswith("MAN")}
        env["PATH"] = os.path.dirname(self.link) + os.pathsep + env.get("PATH", os.defpath)
        env["MANWIDTH"] = "80"
        return subprocess.run(["man", *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def entry_values(self):
        with open(self.entry) as f:
            return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)

    def write_settings(self):
        settings = {"launch.ini": b" 0 \r\n 1 \r\nMine\r\nmine.cfg\r\n",
                    "mine.cfg": b";Last modified 2026-01-01 12:00:00\r\nVersion  2. 7. 0\r\n-fast\r\n"}
        for name, data in settings.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        return settings

    def assertSettings(self, settings):
        for name, data in settings.items():
            with open(os.path.join(self.folder, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    # Catches a piece missing or misplaced (program, link, entry, an icon size), an entry whose
    # Exec is not the installed program's absolute path, or one that desktop-file-validate faults.
    def test_installs_program_link_entry_and_icons(self):
        self.install()
        self.assertTrue(os.access(os.path.join(self.folder, NAME), os.X_OK))
        self.assertEqual(os.readlink(self.link), os.path.join(self.folder, NAME))
        values = self.entry_values()
        # The temporary HOME has spaces in its name, so Exec quotes the path.
        self.assertEqual(values["Exec"], f'"{os.path.join(self.folder, NAME)}"')
        self.assertEqual(values["Icon"], NAME)
        self.assertEqual(values["StartupWMClass"], NAME)
        self.assertEqual(values["Categories"], "Game;ActionGame;")
        resources = os.path.join(os.path.dirname(os.path.abspath(SCRIPT)), "..", "resources")
        for size, icon in zip(SIZES, self.icons):
            source = os.path.join(resources, NAME + (".png" if size == 18 else f"-{size}.png"))
            self.assertTrue(filecmp.cmp(icon, source, shallow=False), icon)
        validate = subprocess.run(["desktop-file-validate", self.entry], capture_output=True)
        self.assertEqual((validate.returncode, validate.stdout, validate.stderr), (0, b"", b""))
        page = os.path.join(os.path.dirname(os.path.abspath(SCRIPT)), "..", "docs", NAME + ".6")
        self.assertTrue(filecmp.cmp(self.manual, page, shallow=False), self.manual)

    # Catches a manual page put where man does not look (without MANPATH, man finds pages beside
    # the PATH folders), one that does not render, and one the uninstall leaves behind.
    def test_man_finds_the_installed_page_and_not_the_uninstalled_one(self):
        self.install()
        found = self.man("-w", NAME)
        self.assertEqual((found.returncode, found.stdout.decode().strip()), (0, self.manual), found.stderr)
        shown = self.man("-P", "cat", NAME)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("SYNOPSIS", shown.stdout.decode())
        self.install("--uninstall")
        self.assertNotEqual(self.man("-w", NAME).returncode, 0)
        self.assertFalse(os.path.exists(os.path.dirname(self.manual)))

    # Catches an uninstall of a copy whose link and entry another install took over that removes
    # the manual page the other copy still has, or one that keeps the page after the last copy.
    def test_the_manual_page_stays_while_another_copy_is_installed(self):
        first = os.path.join(self.home, "first")
        second = os.path.join(self.home, "second")
        self.install(first)
        self.install(second)
        self.install("--uninstall", first)
        self.assertEqual(os.readlink(self.link), os.path.join(second, NAME))
        self.assertTrue(os.path.exists(self.manual))
        self.install("--uninstall", second)
        self.assertEqual(files_under(self.home), set())

    # Catches a folder whose name needs quoting in Exec (spaces, quotes, $, a backslash, %) making
    # an entry that does not validate or an uninstall that does not know the entry for its own.
    def test_a_folder_with_awkward_characters(self):
        folder = os.path.join(self.home, "my games", "odd $dir \"q\" 'a' back\\slash 100%")
        self.install(folder)
        self.assertEqual(os.readlink(self.link), os.path.join(folder, NAME))
        validate = subprocess.run(["desktop-file-validate", self.entry], capture_output=True)
        self.assertEqual((validate.returncode, validate.stdout, validate.stderr), (0, b"", b""))
        self.install("--uninstall", folder)
        self.assertEqual(files_under(self.home), set())

    # Catches a program that, started through the link, looks for its settings beside the link or
    # in the working directory instead of in FOLDER.
    def test_started_through_the_link_keeps_its_settings_in_the_folder(self):
        self.install()
        elsewhere = os.path.join(self.home, "elsewhere")
        os.makedirs(elsewhere)
        env = dict(self.environment(), QT_QPA_PLATFORM="offscreen")
        program = subprocess.Popen([self.link], cwd=elsewhere, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            launch_ini = os.path.join(self.folder, "launch.ini")
            deadline = time.monotonic() + 15
            while not os.path.exists(launch_ini) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(launch_ini), "start-up wrote no launch.ini in the folder")
            program.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(15), 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        self.assertEqual(sorted(os.listdir(self.folder)), ["doom.cfg", NAME, "launch.ini"])
        self.assertEqual(os.listdir(elsewhere), [])

    # Catches a second install that rewrites or drops the settings instead of only the program.
    def test_installing_again_keeps_the_settings_byte_for_byte(self):
        self.install()
        settings = self.write_settings()
        before = os.stat(os.path.join(self.folder, NAME)).st_ino
        self.install()
        self.assertSettings(settings)
        self.assertNotEqual(os.stat(os.path.join(self.folder, NAME)).st_ino, before, "the program was not replaced")

    # Catches an uninstall that leaves a piece behind, takes the settings with it, or does not say
    # where they are; and one that leaves an empty folder when there were none.
    def test_uninstall_removes_all_but_the_settings(self):
        self.install()
        settings = self.write_settings()
        output = self.install("--uninstall")
        self.assertEqual(files_under(self.home), {os.path.relpath(os.path.join(self.folder, n), self.home)
                                                  for n in settings})
        self.assertSettings(settings)
        self.assertIn(self.folder, output)
        for name in settings:
            os.remove(os.path.join(self.folder, name))
        self.install()
        self.install("--uninstall")
        self.assertFalse(os.path.exists(self.folder))
        self.assertEqual(files_under(self.home), set())


def main():
    global SCRIPT
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    args, rest = parser.parse_known_args()
    SCRIPT = os.path.abspath(args.script)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
