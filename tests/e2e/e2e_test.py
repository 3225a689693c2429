"""End to end: the built program, copied into a fresh folder per case, in a private X server, driven
with xdotool through its keys, menu bar and real Qt dialogs; the checks are on the bytes it writes
and on the windows it shows. A real port (Chocolate Doom with Freedoom) plays where a case plays.

    e2e_test.py --program build/bin/kestrune-wadbrook --artifacts build/tests/e2e-artifacts
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from settings_files import (CHOCOLATE_DOOM, FIRST_RUN_REGISTRY, FREEDOOM1, FREEDOOM2, MODIFIED_LINE,
                            dehacked, port_wrapper, project, pwad, read, registry, split_project,
                            stored, write)
from xdriver import Desktop, Program, XServer, new_case_dir, wait_until

PROGRAM = None
ARTIFACTS = None
SERVER = None
DESKTOP = None
PORT_TIMEOUT = 90

# The client area in twips at 96 dpi is 483 x 380 pixels; positions below are twips from the table.
TWIPS_PER_PIXEL = 15
CLIENT_HEIGHT = 380
COMBO1 = (0 + 60, 300 + 180, 2355, 315)
NEW_BUTTON = (0 + 60, 300 + 600, 795, 315)
TEXT1 = (0 + 120, 4860 + 240, 4755, 375)
RESPONSE = "whatever.rsp"


def setUpModule():
    global SERVER, DESKTOP
    for tool in ("Xvfb", "xdotool", "xdpyinfo", "xprop", "xwininfo", "import"):
        if not shutil.which(tool):
            raise RuntimeError(f"{tool} is missing: run scripts/setup.sh test")
    for needed in (CHOCOLATE_DOOM, FREEDOOM1, FREEDOOM2):
        if not os.path.exists(needed):
            raise RuntimeError(f"{needed} is missing: run scripts/setup.sh test")
    SERVER = XServer()
    DESKTOP = Desktop(SERVER.display)


def tearDownModule():
    if SERVER:
        SERVER.stop()


class Case(unittest.TestCase):
    """One fresh folder per case: the program folder (with a space in its name), a home, game files."""

    def setUp(self):
        self.root = new_case_dir(tempfile.gettempdir(), "kw-e2e " + self._testMethodName)
        self.prog_dir = os.path.join(self.root, "prog dir")
        self.home = os.path.join(self.root, "home")
        self.files = os.path.join(self.root, "game files")
        self.records = os.path.join(self.root, "port records")
        for folder in (self.prog_dir, self.home, self.files, self.records):
            os.makedirs(folder)
        self.programs = []
        self.port_pids = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        self.stop_port()
        if not self._outcome_failed():
            shutil.rmtree(self.root, ignore_errors=True)

    def _outcome_failed(self):
        result = getattr(self._outcome, "result", None)
        errors = list(getattr(result, "errors", [])) + list(getattr(result, "failures", []))
        return any(test is self for test, _ in errors)

    def start(self, extra_env=None, work_dir=None):
        program = Program(DESKTOP, PROGRAM, self.prog_dir, work_dir or self.prog_dir, self.home, extra_env)
        self.programs.append(program)
        return program.start()

    def prog_file(self, name):
        return os.path.join(self.prog_dir, name)

    def game_file(self, name, data):
        path = os.path.join(self.files, name)
        write(path, data)
        return path

    def wrapper(self):
        return port_wrapper(os.path.join(self.files, "port wrapper.sh"), self.records)

    def record(self, name):
        return os.path.join(self.records, name)

    def wait_port_end(self):
        wait_until(lambda: os.path.exists(self.record("port.rc")), "the port to end", PORT_TIMEOUT)
        pid = int(read(self.record("port.pid")))
        self.port_pids.append(pid)
        # The wrapper writes its exit code last; give it the moment it needs to be gone.
        wait_until(lambda: not _alive(pid), "the port wrapper to exit", 10)

    def stop_port(self):
        if os.path.exists(self.record("port.pid")):
            pid = int(read(self.record("port.pid")))
            if _alive(pid):
                os.kill(pid, 9)

    def assertProject(self, path, **settings):
        data = read(path)
        first, rest = split_project(data)
        self.assertRegex(first, MODIFIED_LINE)
        self.assertEqual(rest, split_project(project(**settings))[1], path)

    def click_control(self, program, control):
        """Clicks the middle of a control given in twips; the menu bar sits above the client area."""
        left, top, width, height = control
        _, _, _, window_height = DESKTOP.geometry(program.main)
        menu_bar = window_height - CLIENT_HEIGHT
        DESKTOP.click(program.main, (left + width // 2) // TWIPS_PER_PIXEL,
                      menu_bar + (top + height // 2) // TWIPS_PER_PIXEL)
        DESKTOP.park_mouse()

    def close(self, program):
        program.key("alt+x")
        self.assertEqual(program.wait_exit(), 0)


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


class StartAndClose(Case):
    # Catches a first run that shows something, writes other bytes than the built-in registry, or
    # writes a project before closing; and a close that does not save the built-in project.
    def test_first_run_then_close(self):
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog()
        self.assertEqual(read(self.prog_file("launch.ini")), FIRST_RUN_REGISTRY)
        self.assertEqual(sorted(os.listdir(self.prog_dir)), ["kestrune-wadbrook", "launch.ini"])
        _, _, width, height = DESKTOP.geometry(main)
        self.assertEqual(width, 483)
        self.assertGreater(height, CLIENT_HEIGHT)
        os.makedirs(ARTIFACTS, exist_ok=True)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "main-window.png"))

        self.close(program)
        self.assertEqual(read(self.prog_file("launch.ini")), FIRST_RUN_REGISTRY)
        self.assertEqual(len(FIRST_RUN_REGISTRY), 41)
        self.assertProject(self.prog_file("doom.cfg"))

    # Catches Info not answering its access key, a wrong title, or a box that Enter/Esc don't close.
    def test_info_box_answers_enter_and_escape(self):
        program = self.start()
        program.wait_main()
        for answer in ("Return", "Escape"):
            program.key("alt+i")
            box = program.wait_dialog("Kestrune Wadbrook v2.7.0")
            DESKTOP.key(box, answer)
            program.wait_gone(box)
        self.close(program)


class DamagedSettings(Case):
    def write_projects(self, names):
        originals = {}
        for name in names:
            data = project(params=f"-{name}", exe=stored(f"/games/{name}/port"), iwad=stored(FREEDOOM2),
                           pwads=[stored(f"/maps/{name}.wad")])
            write(self.prog_file(name), data)
            originals[name] = data
        return originals

    # Catches a damaged launch.ini that stops the program, shows a message, is not rewritten as the
    # failure path says, or lets closing overwrite a project file the user never chose.
    def test_damaged_registry_files(self):
        two = [("A", "a.cfg"), ("B", "b.cfg")]
        cases = [
            ("index out of range", registry(2, two), registry(-1, two)),
            ("index below -1", registry(-2, two), registry(-1, two)),
            ("truncated in the entries", registry(1, two)[:-len(b"b.cfg\r\n")], registry(-1, two[:1])),
            ("truncated before the count", b" 1 \r\n", FIRST_RUN_REGISTRY),
            ("binary garbage", bytes(range(256)) * 3 + b"\x00\xff\r\n\r\n", FIRST_RUN_REGISTRY),
            ("empty", b"", FIRST_RUN_REGISTRY),
        ]
        for label, damaged, rewritten in cases:
            with self.subTest(label):
                for name in os.listdir(self.prog_dir):
                    os.remove(self.prog_file(name))
                originals = self.write_projects(["a.cfg", "b.cfg"])
                write(self.prog_file("launch.ini"), damaged)
                program = self.start()
                program.wait_main()
                program.assert_no_dialog(0.5)
                self.assertEqual(read(self.prog_file("launch.ini")), rewritten)
                self.close(program)
                self.assertEqual(read(self.prog_file("launch.ini")), rewritten)
                for name, data in originals.items():
                    self.assertEqual(read(self.prog_file(name)), data, name)
                # Only the built-in project is current after the failure path, and only on a list
                # that is still the built-in one.
                self.assertEqual(os.path.exists(self.prog_file("doom.cfg")), rewritten == FIRST_RUN_REGISTRY)

    # Catches a project file of another version that loads silently, that is overwritten without a
    # copy, or whose message is not the critical one; other projects' files stay as they were.
    def test_project_file_of_another_version(self):
        old = project(params="-old", exe=stored("/games/old/port"), iwad=stored(FREEDOOM2),
                      pwads=[stored("/maps/old.wad")], version="Version  2. 6. 0")
        write(self.prog_file("old.cfg"), old)
        originals = self.write_projects(["other.cfg"])
        write(self.prog_file("launch.ini"), registry(0, [("Old", "old.cfg"), ("Other", "other.cfg")]))
        program = self.start()
        box = program.wait_dialog("Kestrune Wadbrook")
        os.makedirs(ARTIFACTS, exist_ok=True)
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "load-problem.png"))
        red, blue = DESKTOP.colour_counts(box)
        self.assertGreater(red, 50, "the critical icon")
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        program.wait_main()
        program.assert_no_dialog(0.5)
        self.assertEqual(read(self.prog_file("old.cfg")), old)
        self.close(program)
        self.assertEqual(read(self.prog_file("old.cfg.bak")), old)
        # What the window held: the version line stopped the load before the executable and IWAD.
        self.assertProject(self.prog_file("old.cfg"))
        self.assertEqual(read(self.prog_file("other.cfg")), originals["other.cfg"])
        self.assertEqual(read(self.prog_file("launch.ini")),
                         registry(0, [("Old", "old.cfg"), ("Other", "other.cfg")]))


def main():
    global PROGRAM, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    ARTIFACTS = os.path.abspath(args.artifacts)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
