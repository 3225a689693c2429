"""End to end: the built program, copied into a fresh folder per case, in a private X server, driven
with xdotool through its keys, menu bar and real Qt dialogs; the checks are on the bytes it writes
and on the windows it shows. A real port (Chocolate Doom with Freedoom) plays where a case plays.

    e2e_test.py --program build/bin/kestrune-wadbrook --artifacts build/tests/e2e-artifacts
"""

import argparse
import contextlib
import os
import pty
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from settings_files import (CHOCOLATE_DOOM, FIRST_RUN_REGISTRY, FREEDOOM1, FREEDOOM2, MODIFIED_LINE,
                            PORT_LIMIT, PORTS, dehacked, loaded_files, loaded_in_order, lump, port_wrapper,
                            project, pwad, short_demo,
                            read, registry, sleeping_port, split_project, stored, write)
from settings_files import crlf as crlf_lines
from xdriver import ATSPI_PYTHON, Desktop, Program, XServer, _end_with_the_suite, new_case_dir, wait_until

PROGRAM = None
ARTIFACTS = None
SERVER = None
DESKTOP = None
PORT_TIMEOUT = 90

# The client area is 483 x 380 pixels at 96 dpi, as the window table gives it, before its rows grow
# for the fonts and the style.
CLIENT_HEIGHT = 380
RESPONSE = "whatever.rsp"
# A fontconfig file that makes a family the desktop's sans font.
FONT_PREFERRED = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="strong"><family>sans-serif</family><prefer><family>{family}</family></prefer></alias>
</fontconfig>
"""

# The window's controls as a screen reader finds them, by role and name: the fonts and the style
# decide how far the window's rows grow, so a case clicks where the accessibility tree says a
# control is (places()).
COMBO1 = ("combo box", None)
EXE_BUTTON = ("push button", "EXE")
NEW_BUTTON = ("push button", "New...")
TEXT1 = ("text", "Additional Parameters")
HEADING = ("heading", None)
LISTS = ("Custom PWADs", "DeHackEd Patch")
_PLACES = None


def found(reading, role, name=None):
    """The first object of a reading of the tree with this role (and this name)."""
    for obj in reading:
        if obj["role"] == role and (name is None or obj["name"] == name):
            return obj
    raise AssertionError(f"no {role} named {name!r} in the accessibility tree")


def entries(reading, list_name):
    """The entries of the list of that name, in a reading of the tree."""
    start = reading.index(found(reading, "list", list_name))
    depth = reading[start]["depth"]
    shown = []
    for obj in reading[start + 1:]:
        if obj["depth"] <= depth:
            break
        if obj["depth"] == depth + 1 and obj["role"] == "list item":
            shown.append(obj)
    return shown


def places():
    """The tree of the window as the suite's cases see it (one entry in each list), read once."""
    global _PLACES
    if _PLACES is None:
        root = tempfile.mkdtemp(prefix="kw-e2e places ")
        try:
            prog_dir = os.path.join(root, "prog dir")
            program = Program(DESKTOP, PROGRAM, prog_dir, prog_dir, os.path.join(root, "home"))
            write(os.path.join(prog_dir, "places.cfg"),
                  project(pwads=[stored("/games/a.wad")], patches=[stored("/games/a.deh")]))
            write(os.path.join(prog_dir, "launch.ini"), registry(0, [("Places", "places.cfg")]))
            _PLACES = program.read_tree()[0]
        finally:
            shutil.rmtree(root, ignore_errors=True)
    return _PLACES


def place(control):
    """Left, top, width and height of a control inside the window."""
    return found(places(), *control)["place"]


def list_blank(index):
    """A strip near the bottom of a file list, below the few entries a case adds: a click there gives
    the list the focus and selects nothing."""
    left, top, width, height = place(("list", LISTS[index]))
    return (left, top + height - 14, width, 8)


def dark_rows(main, index):
    """For each of the list's first entries, whether its row shows text in the normal (dark)
    colour: an entry drawn as missing shows only the lighter disabled colour."""
    width, height, rgb = DESKTOP.pixels(main)
    left, top, row_width, row_height = entries(places(), LISTS[index])[0]["place"]
    rows = 4 if index == 0 else 2
    x0, x1 = left + 4, left + row_width - 20
    found_dark = []
    for row in range(rows):
        y0 = top + row * row_height
        dark = 0
        for y in range(y0 + 1, y0 + row_height - 1):
            for x in range(x0, x1):
                i = (y * width + x) * 3
                if max(rgb[i], rgb[i + 1], rgb[i + 2]) < 80:
                    dark += 1
        found_dark.append(dark > 20)
    return found_dark


def press(program, *keys):
    program.key(*keys)
    time.sleep(0.6)


def setUpModule():
    global SERVER, DESKTOP
    for tool in ("Xvfb", "xdotool", "xprop", "xwininfo", "import", "convert", "dbus-run-session", "xclip"):
        if not shutil.which(tool):
            raise RuntimeError(f"{tool} is missing: run scripts/setup.sh test")
    if subprocess.run([ATSPI_PYTHON, "-c", "import pyatspi"], stderr=subprocess.DEVNULL).returncode != 0:
        raise RuntimeError("python3-pyatspi is missing: run scripts/setup.sh test")
    for needed in (*PORTS.values(), FREEDOOM1, FREEDOOM2):
        if not os.path.exists(needed):
            raise RuntimeError(f"{needed} is missing: run scripts/setup.sh test")
    SERVER = XServer()
    DESKTOP = Desktop(SERVER.display)


def tearDownModule():
    if SERVER:
        SERVER.stop()


class Case(unittest.TestCase):
    """One fresh folder per case: the program folder (with a space in its name), a home, game files."""

    # The suite runs as a few ctest tests side by side, one X server each: each runs the classes of
    # its group, and a class that names none is in the window's.
    GROUP = "window"

    def setUp(self):
        self.root = new_case_dir(tempfile.gettempdir(), "kw-e2e " + self._testMethodName)
        self.prog_dir = os.path.join(self.root, "prog dir")
        self.home = os.path.join(self.root, "home")
        self.files = os.path.join(self.root, "game files")
        self.records = os.path.join(self.root, "port records")
        for folder in (self.prog_dir, self.home, self.files, self.records):
            os.makedirs(folder)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        self.stop_port()
        # A failed case keeps its folder for a look at what the program wrote.
        if not self._outcome_failed():
            shutil.rmtree(self.root, ignore_errors=True)

    def _outcome_failed(self):
        result = getattr(self._outcome, "result", None)
        errors = list(getattr(result, "errors", [])) + list(getattr(result, "failures", []))
        return any(test is self for test, _ in errors)

    def start(self, extra_env=None, work_dir=None, **how):
        program = Program(DESKTOP, PROGRAM, self.prog_dir, work_dir or self.prog_dir, self.home, extra_env)
        self.programs.append(program)
        return program.start(**how)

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
        # The wrapper writes its exit code last; give it the moment it needs to be gone.
        wait_until(lambda: not _alive(pid), "the port wrapper to exit", 10)

    def stop_port(self):
        """Ends a port that a failed case left running: the wrapper and the port it started."""
        if not os.path.exists(self.record("port.pid")):
            return
        wrapper = int(read(self.record("port.pid")))
        for pid in _children(wrapper) + [wrapper]:
            if _alive(pid):
                os.kill(pid, 9)

    def assertProject(self, path, **settings):
        data = read(path)
        first, rest = split_project(data)
        self.assertRegex(first, MODIFIED_LINE)
        self.assertEqual(rest, split_project(project(**settings))[1], path)

    def click_control(self, program, control):
        """Clicks the middle of a control: one of the names above, or a place inside the window."""
        left, top, width, height = control if len(control) == 4 else place(control)
        DESKTOP.click(program.main, left + width // 2, top + height // 2)
        DESKTOP.park_mouse()

    def answer_new_project(self, program, name, project_file, port, iwad):
        """Answers the dialogs of New once its name box is up: the name, the project file, the
        executable and the IWAD pickers."""
        name_box = program.wait_dialog("New Project Wizard")
        DESKTOP.type(name_box, name)
        DESKTOP.key(name_box, "Return")
        program.wait_gone(name_box)
        program.answer_file_dialog("New Project Wizard", project_file, exclude=(name_box,))
        program.answer_file_dialog("Choose the ZDoom EXE or Batch", port)
        program.answer_file_dialog("Set the IWAD for the game", iwad)
        program.assert_no_dialog(0.3)

    def dismiss_critical(self, program, screenshot, last=False):
        """Waits for the program's critical message, keeps a picture of it and answers it with Return;
        the last message of a closing ends the program instead of going away."""
        box = program.wait_dialog("Kestrune Wadbrook")
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, screenshot))
        red, _ = DESKTOP.icon_colours(box)
        self.assertGreater(red, 50, "the critical icon")
        DESKTOP.key(box, "Return")
        if last:
            self.assertEqual(program.wait_exit(), 0)
        else:
            program.wait_gone(box)

    def close(self, program):
        program.key("alt+x")
        self.assertEqual(program.wait_exit(), 0)

    def save_to_batch(self, program, path):
        """Save to Batch under this name, its box closed: the script's path."""
        program.key("alt+t")
        program.answer_file_dialog("Type a Batch file name", path)
        box = program.wait_dialog("Kestrune Wadbrook")
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        return path + ".bat"

    def menu_screenshot(self, program, name):
        """The window and the menus open over it, cut out of the screen."""
        boxes = [DESKTOP.geometry(program.main)]
        boxes += [DESKTOP.geometry(w) for w in DESKTOP.visible_windows(program.process.pid)
                  if w != program.main and DESKTOP.override_redirect(w)]
        left = min(b[0] for b in boxes)
        top = min(b[1] for b in boxes)
        right = max(b[0] + b[2] for b in boxes)
        bottom = max(b[1] + b[3] for b in boxes)
        path = os.path.join(ARTIFACTS, name)
        DESKTOP.run("import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", path)

    def type_into_text1(self, program, text):
        """Types the additional parameters and returns once the program has taken every key."""
        self.click_control(program, TEXT1)
        program.type(text)
        # xdotool returns once the keys are sent, not once the program has read them: a signal sent
        # at once could close the window before the last ones. The program takes X events in order,
        # so once the Info box that Alt+I opens is up, every key before it is in the field.
        program.key("alt+i")
        box = program.wait_dialog("Kestrune Wadbrook v2.7.0")
        DESKTOP.key(box, "Escape")
        program.wait_gone(box)


def _children(parent):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(") ", 1)[1].split()[1]) == parent:
                        found.append(int(entry))
            except (FileNotFoundError, IndexError, ValueError):
                pass
    return found


def _session(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(") ", 1)[1].split()[3])


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


class StartAndClose(Case):
    GROUP = "instances"

    # Catches a first run that shows something, writes other bytes than the built-in registry, or
    # writes a project before closing; and a close that does not save the built-in project.
    def test_first_run_then_close(self):
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog()
        self.assertEqual(read(self.prog_file("launch.ini")), FIRST_RUN_REGISTRY)
        # The open copy's lock is on the folder itself: nothing of it stands beside the settings.
        self.assertEqual(sorted(os.listdir(self.prog_dir)), ["kestrune-wadbrook", "launch.ini"])
        _, _, width, height = DESKTOP.geometry(main)
        self.assertEqual(width, 483)
        self.assertGreater(height, CLIENT_HEIGHT)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "main-window.png"))

        self.close(program)
        self.assertEqual(sorted(os.listdir(self.prog_dir)), ["doom.cfg", "kestrune-wadbrook", "launch.ini"])
        self.assertEqual(read(self.prog_file("launch.ini")), FIRST_RUN_REGISTRY)
        self.assertEqual(len(FIRST_RUN_REGISTRY), 41)
        self.assertProject(self.prog_file("doom.cfg"))

    # Catches the first run's work hidden at the next start (a list recording no selection opens on
    # a blank window): the port, the IWAD and the PWAD set in the first run are shown in the second.
    def test_first_run_then_second_start_shows_its_work(self):
        port = self.wrapper()
        map_file = self.game_file("first map.wad", pwad("KWFIRST", b"first"))
        program = self.start()
        program.wait_main()
        self.click_control(program, EXE_BUTTON)  # Alt+E belongs to New as well
        program.answer_file_dialog("Choose the ZDoom EXE or Batch", port)
        program.key("alt+w")
        program.answer_file_dialog("Set the IWAD for the game", FREEDOOM2)
        program.key("alt+1")
        program.answer_file_dialog("Set PWAD/additional file for the game", map_file)
        program.assert_no_dialog(0.3)
        self.close(program)
        self.assertEqual(read(self.prog_file("launch.ini")), FIRST_RUN_REGISTRY)
        settings = dict(exe=stored(port), iwad=stored(FREEDOOM2), pwads=[stored(map_file)])
        self.assertProject(self.prog_file("doom.cfg"), **settings)

        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "second-start.png"))
        self.assertEqual(dark_rows(main, 0), [True, False, False, False], "the PWAD in the list")
        self.close(program)
        self.assertEqual(read(self.prog_file("launch.ini")), FIRST_RUN_REGISTRY)
        self.assertProject(self.prog_file("doom.cfg"), **settings)
        self.assertEqual(sorted(os.listdir(self.prog_dir)), ["doom.cfg", "kestrune-wadbrook", "launch.ini"])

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


    # Catches a window without the program's icon in each size shipped (the resources not linked),
    # or a window class that the desktop entry's StartupWMClass does not name.
    def test_window_icon_and_class(self):
        program = self.start()
        main = program.wait_main()
        # The icon is set once the window has been painted.
        wait_until(lambda: DESKTOP.icon_sizes(main), "the window's icon")
        self.assertEqual(DESKTOP.icon_sizes(main), [(18, 18), (48, 48), (256, 256)])
        self.assertEqual(DESKTOP.wm_class(main), ["kestrune-wadbrook", "kestrune-wadbrook"])
        self.close(program)


class EndOfTheSession(Case):
    """The desktop ends the program as a log-out or a closed terminal does: with a signal."""
    GROUP = "instances"

    def two_projects(self):
        self.settings = dict(params="-old", exe=stored("/games/port"), iwad=stored(FREEDOOM2),
                             pwads=[stored("/maps/a.wad")])
        self.listed = registry(0, [("First", "first.cfg"), ("Second", "second.cfg")])
        write(self.prog_file("first.cfg"), project(**self.settings))
        write(self.prog_file("launch.ini"), self.listed)

    def type_parameters(self, program):
        self.type_into_text1(program, "-typed -skill 4")
        self.settings["params"] = "-typed -skill 4"

    def end_with(self, program, number):
        program.signal(number)
        self.assertEqual(program.wait_exit(), 0)

    def assertAllSaved(self):
        self.assertProject(self.prog_file("first.cfg"), **self.settings)
        self.assertEqual(read(self.prog_file("launch.ini")), self.listed)
        self.assertEqual(sorted(os.listdir(self.prog_dir)), ["first.cfg", "kestrune-wadbrook", "launch.ini"])

    # Catches a signal that kills the program without its closing procedure (typed parameters
    # lost), that runs it but ends with another status, or that leaves the window up.
    def test_sigterm_sighup_sigint_save_what_was_typed(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal.Signals(number).name):
                self.two_projects()
                program = self.start()
                program.wait_main()
                self.type_parameters(program)
                self.end_with(program, number)
                self.assertAllSaved()

    # Catches a Rename box that the end of the session confirms (the typed name) or cancels into
    # an empty name, and a closing that runs inside the box's event loop or not at all.
    def test_sigterm_with_the_rename_box_open(self):
        self.two_projects()
        program = self.start()
        program.wait_main()
        self.type_parameters(program)
        program.key("alt+n")
        box = program.wait_dialog("ZDoom Wadbrook")
        DESKTOP.type(box, "Never confirmed")
        self.end_with(program, signal.SIGTERM)
        self.assertAllSaved()

    # Catches New going on after its file dialog was abandoned (a new project listed or its file
    # written), or a rollback that leaves the lists otherwise than before New.
    def test_sigterm_during_the_new_wizards_file_dialog(self):
        self.two_projects()
        program = self.start()
        program.wait_main()
        self.type_parameters(program)
        self.click_control(program, NEW_BUTTON)
        name_box = program.wait_dialog("New Project Wizard")
        DESKTOP.type(name_box, "Third")
        DESKTOP.key(name_box, "Return")
        program.wait_gone(name_box)
        dialog = program.wait_dialog("New Project Wizard", exclude=(name_box,))
        DESKTOP.type(dialog, "third")
        self.end_with(program, signal.SIGTERM)
        self.assertAllSaved()

    # Catches a port that the program's end takes with it (same session, signalled, or its
    # response file deleted under it): the port reads the whole file after the program is gone.
    def test_a_port_started_by_play_outlives_sigterm(self):
        port = sleeping_port(os.path.join(self.files, "slow port"), self.records, 3)
        settings = dict(params="-warp 1 1", exe=stored(port), iwad=stored(FREEDOOM2), pwads=[stored("/maps/a.wad")])
        write(self.prog_file("slow.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Slow", "slow.cfg")]))
        program = self.start()
        program.wait_main()
        program.key("alt+p")
        wait_until(lambda: os.path.exists(self.record("port.pid")), "the port to start")
        port_pid = int(read(self.record("port.pid")))
        self.assertNotEqual(_session(port_pid), _session(program.process.pid))
        self.end_with(program, signal.SIGTERM)
        self.assertTrue(_alive(port_pid), "the port ended with the program")
        wait_until(lambda: os.path.exists(self.record("port.rc")), "the port to read its response file")
        expected = crlf_lines(f'-iwad "{FREEDOOM2}"', '-file "/maps/a.wad"', "-warp 1 1")
        self.assertEqual(read(self.record("port.rsp")), expected)
        self.assertProject(self.prog_file("slow.cfg"), **settings)


def _folder_bytes(folder):
    """Every file in the folder with its bytes; a socket or link by its kind."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        found[name] = read(path) if os.path.isfile(path) and not os.path.islink(path) else "not a file"
    return found


def _instance_folder():
    """The user's folder for the program's sockets, whatever XDG_RUNTIME_DIR says."""
    uid = os.geteuid()
    runtime = f"/run/user/{uid}"
    try:
        found = os.lstat(runtime)
        if stat.S_ISDIR(found.st_mode) and found.st_uid == uid and found.st_mode & 0o077 == 0:
            return os.path.join(runtime, "kestrune-wadbrook")
    except FileNotFoundError:
        pass
    return f"/tmp/kestrune-wadbrook-{uid}"


def _instance_files(program_dir):
    """The program directory's files in the instance folder, by its device and inode."""
    found = os.stat(program_dir)
    key = f"{found.st_dev:x}-{found.st_ino:x}."
    folder = _instance_folder()
    return sorted(name for name in os.listdir(folder) if name.startswith(key)) if os.path.isdir(folder) else []


class OneCopyPerFolder(Case):
    """A second start in a folder where the program is open, a copy killed, copies in two folders."""
    GROUP = "instances"

    def other_folder(self):
        program = Program(DESKTOP, PROGRAM, os.path.join(self.root, "other prog dir"), self.prog_dir, self.home)
        self.programs.append(program)
        return program

    def focused(self):
        return int(DESKTOP.xdotool("getwindowfocus").split()[0])

    def main_windows(self):
        """Every main window on the display, whichever copy shows it."""
        out = DESKTOP.xdotool("search", "--onlyvisible", "--name", "^Kestrune Wadbrook$", check=False)
        return sorted(int(w) for w in out.split() if DESKTOP.window_type(int(w)) == "NORMAL")

    # Catches a program folder whose name is not UTF-8 run unguarded: its bytes, taken through
    # Qt's strings, named a folder that does not exist, so each start opened a window of its own.
    def test_a_folder_whose_name_is_not_utf8_is_held_too(self):
        folder = os.path.join(self.root, os.fsdecode(b"caf\xe9 prog dir"))
        first = Program(DESKTOP, PROGRAM, folder, folder, self.home)
        self.programs.append(first)
        first.start()
        first.wait_main()
        again = Program(DESKTOP, PROGRAM, folder, folder, self.home)
        self.programs.append(again)
        again.start()
        self.assertEqual(again.wait_exit(10), 0)
        self.assertEqual(self.main_windows(), [first.main])
        self.assertEqual(len(_instance_files(folder)), 1)

    # Catches a second copy that opens a window of its own (and later writes its own project list
    # over the first one's), writes anything, ends with another status or only after a long wait,
    # leaves the open copy behind another window, or keeps a copy in another folder out; and
    # --version that waits for the guard.
    def test_a_second_start_brings_the_open_copy_to_the_front(self):
        first = self.start()
        first.wait_main()
        self.click_control(first, TEXT1)
        first.type("-first copy")
        elsewhere = self.other_folder().start()
        elsewhere.wait_main()
        DESKTOP.xdotool("windowfocus", "--sync", str(elsewhere.main))
        self.assertEqual(self.focused(), elsewhere.main)
        files_before = _folder_bytes(self.prog_dir)
        runtime_before = sorted(os.listdir(first.runtime_dir()))
        key = _instance_files(self.prog_dir)[0].split(".")[0]
        self.assertEqual(_instance_files(self.prog_dir), [f"{key}.socket"])
        self.assertEqual(stat.S_IMODE(os.stat(_instance_folder()).st_mode), 0o700)

        again = Program(DESKTOP, PROGRAM, self.prog_dir, self.prog_dir, self.home)
        self.programs.append(again)
        started = time.monotonic()
        again.start()
        self.assertEqual(again.wait_exit(10), 0)
        self.assertLess(time.monotonic() - started, 4.0)
        wait_until(lambda: self.focused() == first.main, "the open copy to take the focus", 3)
        self.assertEqual(self.main_windows(), sorted([first.main, elsewhere.main]))
        self.assertEqual(_folder_bytes(self.prog_dir), files_before)
        self.assertEqual(sorted(os.listdir(first.runtime_dir())), runtime_before)
        self.assertEqual(_instance_files(self.prog_dir), [f"{key}.socket"])
        DESKTOP.screenshot(None, os.path.join(ARTIFACTS, "second-start.png"))

        version = subprocess.run([first.path, "--version"], env=first.environment(), capture_output=True, timeout=5)
        self.assertEqual((version.returncode, version.stdout), (0, b"kestrune-wadbrook 2.7.0\n"))

        self.close(first)
        self.assertProject(self.prog_file("doom.cfg"), params="-first copy")
        self.assertEqual(sorted(os.listdir(self.prog_dir)), ["doom.cfg", "kestrune-wadbrook", "launch.ini"])
        self.assertEqual(_instance_files(self.prog_dir), [])
        self.close(elsewhere)
        self.assertEqual(os.listdir(first.runtime_dir()), [])

    # Catches a socket looked for by the text of the folder's path or in the start's own
    # XDG_RUNTIME_DIR: a second start through a bind mount of the folder, or from a session with
    # another runtime folder, then found the folder held but nobody to ask, and said so.
    def test_a_second_start_by_another_path_or_runtime_folder_hands_over(self):
        # Runtime folders short enough for a socket's address, as a desktop session's are.
        runtimes = [tempfile.mkdtemp(prefix="kw-rt-") for _ in range(2)]
        self.addCleanup(lambda: [shutil.rmtree(folder, ignore_errors=True) for folder in runtimes])
        first = self.start({"XDG_RUNTIME_DIR": runtimes[0]})
        first.wait_main()
        elsewhere = self.other_folder().start()
        elsewhere.wait_main()
        bound = os.path.join(self.root, "bound prog dir")
        os.makedirs(bound)
        mounted = subprocess.run(["mount", "--bind", self.prog_dir, bound], capture_output=True).returncode == 0
        if mounted:
            self.addCleanup(subprocess.run, ["umount", "--lazy", bound], check=True)
        starts = [("another XDG_RUNTIME_DIR", self.prog_dir, {"XDG_RUNTIME_DIR": runtimes[1]}),
                  ("no XDG_RUNTIME_DIR", self.prog_dir, {"XDG_RUNTIME_DIR": ""})]
        if mounted:
            starts.append(("a bind mount of the folder", bound, {"XDG_RUNTIME_DIR": runtimes[0]}))
        for name, folder, env in starts:
            with self.subTest(name):
                files_before = _folder_bytes(self.prog_dir)
                DESKTOP.xdotool("windowfocus", "--sync", str(elsewhere.main))
                self.assertEqual(self.focused(), elsewhere.main)
                again = Program(DESKTOP, PROGRAM, folder, folder, self.home, env)
                self.programs.append(again)
                again.start()
                self.assertEqual(again.wait_exit(10), 0)
                wait_until(lambda: self.focused() == first.main, "the open copy to take the focus", 3)
                self.assertEqual(self.main_windows(), sorted([first.main, elsewhere.main]))
                self.assertEqual(_folder_bytes(self.prog_dir), files_before)
        self.assertEqual([os.listdir(folder) for folder in runtimes], [[], []])
        self.close(first)
        self.close(elsewhere)
        if not mounted:
            self.skipTest("no bind mount could be made here (it needs root)")

    # Catches a copy killed with SIGKILL leaving a lock or a socket that keeps the next start from
    # opening, and leftovers of a killed save kept (or a hidden file of the user's removed with them:
    # ".launch.ini.backup").
    def test_a_killed_copy_blocks_nothing_and_its_leftovers_go(self):
        first = self.start()
        first.wait_main()
        first.stop()
        self.assertEqual(len(_instance_files(self.prog_dir)), 1)
        write(self.prog_file(".launch.ini.kw-k1LL3d"), "half a save")
        for name in (".notes.txt.kw-k1LL3d", ".launch.ini.backup", ".doom.cfg.before"):
            write(self.prog_file(name), "not the program's")
        again = self.start()
        again.wait_main()
        again.assert_no_dialog(0.3)
        self.assertFalse(os.path.exists(self.prog_file(".launch.ini.kw-k1LL3d")))
        for name in (".notes.txt.kw-k1LL3d", ".launch.ini.backup", ".doom.cfg.before"):
            self.assertEqual(read(self.prog_file(name)), b"not the program's")
        self.close(again)

    # Catches a second start that waits for ever on a copy that does not answer, ends without a
    # word, or starts a second window anyway; a message that ignores SIGTERM, SIGINT and SIGHUP
    # (timeout, Ctrl+C, a closed terminal left it up for good; SIGHUP comes while the start still
    # waits, before the message shows); a start that then ends with another status or writes
    # something. The open copy goes on once it runs again.
    def test_a_copy_that_does_not_answer_is_named_in_one_message(self):
        first = self.start()
        first.wait_main()
        files_before = _folder_bytes(self.prog_dir)
        first.signal(signal.SIGSTOP)
        try:
            for closing in ("Return", signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(str(closing)):
                    again = Program(DESKTOP, PROGRAM, self.prog_dir, self.prog_dir, self.home)
                    self.programs.append(again)
                    started = time.monotonic()
                    again.start()
                    if closing == signal.SIGHUP:
                        time.sleep(1.5)
                        again.signal(closing)
                    else:
                        box = again.wait_dialog("Kestrune Wadbrook", timeout=10)
                        self.assertLess(time.monotonic() - started, 8.0)
                        self.assertEqual(DESKTOP.window_type(box), "DIALOG")
                        self.assertEqual(self.main_windows(), [first.main])
                        if closing == "Return":
                            DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "already-open.png"))
                            DESKTOP.key(box, "Return")
                        else:
                            again.signal(closing)
                    self.assertEqual(again.wait_exit(8), 1)
                    self.assertEqual(_folder_bytes(self.prog_dir), files_before)
        finally:
            first.signal(signal.SIGCONT)
        self.close(first)


class OnWayland(Program):
    """The program started in a Wayland session, with no X display."""

    def __init__(self, built, program_dir, home, wayland_env):
        super().__init__(DESKTOP, built, program_dir, program_dir, home, wayland_env)

    def environment(self):
        env = super().environment()
        del env["DISPLAY"]
        return env


class OnAWaylandCompositorThatCantRaise(Case):
    """The program on Weston 10, headless: a Wayland compositor without window activation."""
    GROUP = "instances"

    SOCKET = "kw-weston"

    def setUp(self):
        super().setUp()
        if not shutil.which("weston"):
            self.skip_case("Weston is not installed (scripts/setup.sh test installs it)")
        # Short, as a socket's address must be, and the user's alone, as Weston wants it.
        self.runtime = tempfile.mkdtemp(prefix="kw-wl-")
        self.addCleanup(shutil.rmtree, self.runtime, True)
        log_path = os.path.join(self.root, "weston.log")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        env["XDG_RUNTIME_DIR"] = self.runtime
        with open(log_path, "wb") as log:
            self.weston = subprocess.Popen(
                ["weston", "--no-config", "--backend=headless-backend.so", f"--socket={self.SOCKET}",
                 "--idle-time=0"], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                preexec_fn=_end_with_the_suite)
        self.addCleanup(self._stop_weston)
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, self.SOCKET)):
            if self.weston.poll() is not None or time.monotonic() > deadline:
                said = read(log_path).decode(errors="replace").strip().splitlines()
                self.skip_case(f"Weston can't start here: {said[-1] if said else 'it said nothing'}")
            time.sleep(0.05)

    def skip_case(self, reason):
        # tearDown, which removes the case's folder, does not run after a skip in setUp.
        shutil.rmtree(self.root, ignore_errors=True)
        self.skipTest(reason)

    def _stop_weston(self):
        self.weston.terminate()
        try:
            self.weston.wait(5)
        except subprocess.TimeoutExpired:
            self.weston.kill()
            self.weston.wait()

    def on_wayland(self, extra_env=None):
        """The program as the compositor's session starts it: no X display, Qt on Wayland."""
        program = OnWayland(PROGRAM, self.prog_dir, self.home,
                            dict(WAYLAND_DISPLAY=self.SOCKET, XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="wayland",
                                 **(extra_env or {})))
        self.programs.append(program)
        return program

    # Catches a second start that ends in silence while the open window stays behind (the compositor
    # has no window activation, so nothing could bring it up), that says so in more than one line,
    # on standard output, or without naming the folder; that ends with another status, starts a
    # window of its own or writes anything; and an open copy that is no longer served afterwards.
    def test_a_second_start_says_it_could_not_raise_the_window(self):
        first = self.on_wayland().start()
        # launch.ini is written once the window is built, when the copy serves later starts.
        first.wait_for(lambda: os.path.exists(self.prog_file("launch.ini")), "the open copy on Weston", 20)
        files_before = _folder_bytes(self.prog_dir)
        for name, token in (("with the desktop's token", {"XDG_ACTIVATION_TOKEN": "kw-token-1"}),
                            ("without a token", {})):
            with self.subTest(name):
                again = self.on_wayland(token)
                started = time.monotonic()
                done = subprocess.run([again.path], cwd=self.prog_dir, env=again.environment(),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=15)
                self.assertLess(time.monotonic() - started, 4.0)
                self.assertEqual((done.returncode, done.stdout), (0, b""))
                lines = done.stderr.decode().splitlines(keepends=True)
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].endswith("\n"))
                for words in ("kestrune-wadbrook: already open", self.prog_dir, "could not be brought to the front",
                              "no window activation"):
                    self.assertIn(words, lines[0])
                self.assertEqual(_folder_bytes(self.prog_dir), files_before)
                self.assertIsNone(first.process.poll())
        first.signal(signal.SIGTERM)
        self.assertEqual(first.wait_exit(10), 0)
        self.assertEqual(_instance_files(self.prog_dir), [])


class WithoutADisplay(unittest.TestCase):
    """The program copied into a fresh folder, started with no display and a home of its own."""
    GROUP = "instances"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kw-e2e no display ")
        self.program = os.path.join(self.folder, "kestrune-wadbrook")
        shutil.copy2(PROGRAM, self.program)
        self.home = os.path.join(self.folder, "home")
        os.makedirs(self.home)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith(("QT_", "XDG_"))}
        self.env["HOME"] = self.home

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_program(self, *arguments, env=None):
        return subprocess.run([self.program, *arguments], cwd=self.folder, env=env or self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=15)

    # Catches --version or --help that need a display (Qt would abort without one), print
    # elsewhere than standard output, end with another status, or read or write a settings file.
    def test_version_and_help(self):
        for argument, first_line in (("--version", "kestrune-wadbrook 2.7.0"),
                                     ("--help", "Usage: kestrune-wadbrook [--help | --version]")):
            with self.subTest(argument):
                done = self.run_program(argument)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(done.stdout.decode().splitlines()[0], first_line)
                self.assertEqual(sorted(os.listdir(self.folder)), ["home", "kestrune-wadbrook"])
                self.assertEqual(os.listdir(self.home), [])
        self.assertEqual(self.run_program("--version").stdout, b"kestrune-wadbrook 2.7.0\n")

    # Catches a start without a display that aborts inside Qt (SIGABRT, advice to reinstall), says
    # more than one line or not which variables it looked at, or reads or writes a settings file.
    def test_no_display_one_line_and_status_1(self):
        listed = registry(0, [("Mine", "mine.cfg")])
        write(os.path.join(self.folder, "launch.ini"), listed)
        for label, extra in (("unset", {}), ("empty", {"DISPLAY": "", "WAYLAND_DISPLAY": ""})):
            with self.subTest(label):
                done = self.run_program(env={**self.env, **extra})
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn("DISPLAY", lines[0])
                self.assertIn("WAYLAND_DISPLAY", lines[0])
                self.assertEqual(sorted(os.listdir(self.folder)), ["home", "kestrune-wadbrook", "launch.ini"])
                self.assertEqual(read(os.path.join(self.folder, "launch.ini")), listed)
                self.assertEqual(os.listdir(self.home), [])


class DamagedSettings(Case):
    GROUP = "instances"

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
                # The user's file as it was, kept before start-up wrote over it.
                self.assertEqual(read(self.prog_file("launch.ini.bak")), damaged)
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
        self.dismiss_critical(program, "load-problem.png")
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


class TheProgramsOwnFilesInTheList(Case):
    # Catches a hand-edited list naming one of the program's own files as a project file, under any
    # spelling, read as a project without the load message, or written over at Exit (the program,
    # the list, the lock, or a project created as the response file); Exit must say that it could
    # not save it and still end.
    def test_exit_writes_over_none_of_them(self):
        folder = os.path.basename(self.prog_dir)
        for own in ("kestrune-wadbrook", "launch.ini", "WHATEVER.RSP", "/kestrune-wadbrook",
                    f"../{folder}/launch.ini", "/.kestrune-wadbrook.lock"):
            with self.subTest(own):
                for name in os.listdir(self.prog_dir):
                    os.remove(self.prog_file(name))
                listed = registry(0, [("Own", own), ("Other", "other.cfg")])
                write(self.prog_file("launch.ini"), listed)
                program = self.start()
                self.dismiss_critical(program, "own-file-load.png")
                program.wait_main()
                program.key("alt+x")
                self.dismiss_critical(program, "own-file-exit.png", last=True)
                self.assertEqual(read(self.prog_file("launch.ini")), listed)
                self.assertEqual(read(self.prog_file("kestrune-wadbrook")), read(PROGRAM))
                self.assertEqual(sorted(os.listdir(self.prog_dir)), ["kestrune-wadbrook", "launch.ini"])


class PlayWithARealPort(Case):
    GROUP = "ports"

    def prepared_project(self):
        self.pwad = self.game_file("a map.wad", pwad("KWMAPA", b"first pwad"))
        self.patch = self.game_file("words.deh", dehacked("From the patch"))
        self.exe = stored(self.wrapper())
        settings = dict(params="-nosound -timedemo demo1", exe=self.exe, iwad=stored(FREEDOOM2),
                        patches=[stored(self.patch)], pwads=[stored(self.pwad)])
        write(self.prog_file("free.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Freedoom run", "free.cfg")]))
        return settings

    # Catches a Play that does not reach the port with every file in order, a response file the
    # port could not read whole, a quoted or split response argument, a response file deleted under
    # the running port, or one left behind by a close after the port ended.
    def test_play_through_the_menu_bar(self):
        settings = self.prepared_project()
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        DESKTOP.click(main, 14, 9)  # "Play", the first item of the menu bar
        DESKTOP.park_mouse()
        wait_until(lambda: os.path.exists(self.record("port.args")), "the port to start")
        response = self.prog_file(RESPONSE)
        expected = crlf_lines(f'-iwad "{FREEDOOM2}"', f'-file "{self.pwad}"', f'-deh "{self.patch}"',
                              "-nosound -timedemo demo1")
        self.assertEqual(read(response), expected)
        self.wait_port_end()
        program.assert_no_dialog(0.2)
        self.assertEqual(read(self.record("port.rsp")), expected)
        self.assertEqual(read(self.record("port.args")).decode().splitlines(), ["@" + response])
        self.assertEqual(read(self.record("port.cwd")).decode().strip(), self.prog_dir)
        output = read(self.record("port.out")).decode(errors="replace")
        self.assertIn(f"Found response file {response}!", output)
        loads = [line.strip() for line in output.splitlines() if line.startswith((" adding ", " loading "))]
        self.assertEqual(loads[:3], [f"adding {FREEDOOM2}", f"loading {self.patch}", f"adding {self.pwad}"])
        self.assertRegex(output, r"timed \d+ gametics in \d+ realtics")
        # Play saved the project and the registry; the port has ended, so the file stays until closing.
        self.assertProject(self.prog_file("free.cfg"), **settings)
        self.assertEqual(read(self.prog_file("launch.ini")), registry(0, [("Freedoom run", "free.cfg")]))
        self.assertTrue(os.path.exists(response))

        self.close(program)
        self.assertFalse(os.path.exists(response))
        self.assertProject(self.prog_file("free.cfg"), **settings)

    # Catches an executable that can't be found passing silently or starting something: the
    # response file is written, the not-found message shows, and the registry is not rewritten.
    def test_play_with_a_missing_port(self):
        write(self.prog_file("gone.cfg"), project(exe=stored(os.path.join(self.files, "no such port")),
                                                   iwad=stored(FREEDOOM2)))
        listed = registry(0, [("Gone", "gone.cfg")]) + b"ignored tail\r\n"
        write(self.prog_file("launch.ini"), listed)
        program = self.start()
        program.wait_main()
        program.key("alt+p")
        box = program.wait_dialog("Kestrune Wadbrook")
        self.assertEqual(DESKTOP.icon_colours(box), (0, 0), "a plain box, no icon")
        DESKTOP.key(box, "Escape")
        program.wait_gone(box)
        self.assertEqual(read(self.prog_file(RESPONSE)), crlf_lines(f'-iwad "{FREEDOOM2}"'))
        self.assertEqual(read(self.prog_file("launch.ini")), listed)
        self.close(program)


class PlayWithAQuoteInThePortsPath(Case):
    GROUP = "ports"

    # Catches Play starting the program named by the part of the port's path before a quote inside
    # it (a decoy standing there gets the rest as arguments), or failing without the critical message.
    def test_the_decoy_at_the_prefix_never_runs(self):
        decoy = os.path.join(self.files, "we")
        write(decoy, b"#!/bin/sh\necho ran > " + self.record("decoy.ran").encode() + b"\n")
        os.chmod(decoy, 0o755)
        real = os.path.join(self.files, 'we"ird', "port")
        os.makedirs(os.path.dirname(real))
        write(real, b"#!/bin/sh\necho ran > " + self.record("port.ran").encode() + b"\n")
        os.chmod(real, 0o755)
        settings = dict(exe=stored(real), iwad=stored(FREEDOOM2))
        write(self.prog_file("odd.cfg"), project(**settings))
        listed = registry(0, [("Odd", "odd.cfg")])
        write(self.prog_file("launch.ini"), listed)
        program = self.start()
        program.wait_main()
        program.key("alt+p")
        self.dismiss_critical(program, "quote-in-the-port-path.png")
        time.sleep(1)
        self.assertFalse(os.path.exists(self.record("decoy.ran")), "the decoy ran")
        self.assertFalse(os.path.exists(self.record("port.ran")))
        self.assertEqual(read(self.prog_file("launch.ini")), listed)
        self.close(program)
        self.assertFalse(os.path.exists(self.record("decoy.ran")), "the decoy ran")
        self.assertProject(self.prog_file("odd.cfg"), **settings)


class FileListsThroughTheOpenDialog(Case):
    # Catches Add, the duplicate question, Move Up, Move Down and Remove not doing through the real
    # window what they do in the core, and Play writing the lists in another order than shown.
    def test_add_move_remove_then_play(self):
        maps = {name: self.game_file(name, pwad("KW" + name[0].upper(), name.encode()))
                for name in ("a.wad", "b.wad", "c.wad", "d.wad")}
        patches = {name: self.game_file(name, dehacked(name)) for name in ("x.deh", "y.bex")}
        settings = dict(params="-nosound -timedemo demo1", exe=stored(self.wrapper()), iwad=stored(FREEDOOM2))
        write(self.prog_file("lists.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Lists", "lists.cfg")]))
        program = self.start()
        program.wait_main()

        for name in ("a.wad", "b.wad", "c.wad", "d.wad"):
            program.key("alt+1")
            program.answer_file_dialog("Set PWAD/additional file for the game", maps[name])
        # The same file again: the question (with its icon), answered No.
        program.key("alt+1")
        program.answer_file_dialog("Set PWAD/additional file for the game", maps["a.wad"])
        question = program.wait_dialog("Kestrune Wadbrook")
        red, blue = DESKTOP.icon_colours(question)
        self.assertGreater(blue, 50, "the question icon")
        DESKTOP.key(question, "alt+n")
        program.wait_gone(question)
        for name in ("x.deh", "y.bex"):
            program.key("alt+6")
            program.answer_file_dialog("Set the DeHackEd Patch for the game", patches[name])

        # A button's access key clicks it a moment later (Qt animates the press) and leaves the
        # focus where it was, so the lists are entered with a click and each press gets its moment.
        self.click_control(program, list_blank(0))
        press(program, "Home", "Down", "Down", "Down", "alt+3")  # a b [d] c
        press(program, "Home", "shift+Down", "alt+4")            # d [a] [b] c
        press(program, "Home", "Down", "Down", "Down", "alt+2")  # d a b
        self.click_control(program, list_blank(1))
        press(program, "Home", "Down", "alt+8")                  # [y] x
        program.key("alt+1")                          # Esc in the Open dialog changes nothing
        dialog = program.wait_dialog("Set PWAD/additional file for the game")
        DESKTOP.key(dialog, "Escape")
        program.wait_gone(dialog)
        program.key("alt+5")                          # Esc answers "Are you sure?" with No
        box = program.wait_dialog("Kestrune Wadbrook")
        self.assertEqual(DESKTOP.icon_colours(box), (0, 0), "a plain Yes/No box")
        DESKTOP.key(box, "Escape")
        program.wait_gone(box)
        program.assert_no_dialog(0.3)
        DESKTOP.screenshot(program.main, os.path.join(ARTIFACTS, "lists-before-play.png"))

        program.key("alt+p")
        self.wait_port_end()
        pwads = [stored(maps[n]) for n in ("d.wad", "a.wad", "b.wad")]
        dehs = [stored(patches[n]) for n in ("y.bex", "x.deh")]
        self.assertEqual(read(self.record("port.rsp")),
                         crlf_lines(f'-iwad "{FREEDOOM2}"', *("-file " + p for p in pwads),
                                    *("-deh " + p for p in dehs), "-nosound -timedemo demo1"))
        self.assertProject(self.prog_file("lists.cfg"), patches=dehs, pwads=pwads, **settings)
        output = read(self.record("port.out")).decode(errors="replace")
        # This port takes the files after the first -file and the first -deh only.
        self.assertIn(f" adding {maps['d.wad']}", output)
        self.assertIn(f" loading {patches['y.bex']}", output)
        # Each pick in the Open dialog moved the working directory to the picked file's folder: the
        # port starts there, and closing deletes "Whatever.rsp" there, not beside the program.
        self.assertEqual(read(self.record("port.cwd")).decode().strip(), self.files)
        write(os.path.join(self.files, "WHATEVER.RSP"), b"left over")
        self.close(program)
        self.assertFalse(os.path.exists(os.path.join(self.files, "WHATEVER.RSP")))
        self.assertTrue(os.path.exists(self.prog_file(RESPONSE)))
        self.assertProject(self.prog_file("lists.cfg"), patches=dehs, pwads=pwads, **settings)


class NewProjectWizard(Case):
    # Catches the wizard's dialogs not following one another as described, a project file name
    # without its ".cfg", a switch that does not save what was typed, or a switch back that loads
    # anything but the first project's own file.
    def test_new_project_then_switch_back(self):
        first_settings = dict(params="-first", exe=stored(self.wrapper()), iwad=stored(FREEDOOM2),
                              pwads=[stored(self.game_file("first.wad", pwad("KWFIRST", b"1")))])
        write(self.prog_file("first.cfg"), project(**first_settings))
        write(self.prog_file("launch.ini"), registry(0, [("First", "first.cfg")]))
        other_port = port_wrapper(os.path.join(self.files, "other port"), self.records)
        program = self.start()
        program.wait_main()

        # Esc in the name box ends New with nothing added and no file dialog.
        self.click_control(program, NEW_BUTTON)
        name_box = program.wait_dialog("New Project Wizard")
        DESKTOP.key(name_box, "Escape")
        program.wait_gone(name_box)
        program.assert_no_dialog(0.5)
        self.assertEqual(read(self.prog_file("launch.ini")), registry(0, [("First", "first.cfg")]))

        program.key("Return")  # the click left the focus on "New...": Enter presses it
        self.answer_new_project(program, "Second one", self.prog_file("second"), other_port, FREEDOOM1)
        # The switch inside New saved the first project and listed the new one as current.
        self.assertEqual(read(self.prog_file("launch.ini")),
                         registry(1, [("First", "first.cfg"), ("Second one", "second.cfg")]))
        self.assertProject(self.prog_file("first.cfg"), **first_settings)
        self.assertFalse(os.path.exists(self.prog_file("second.cfg")))

        self.click_control(program, TEXT1)
        program.type("-warp 2 2 -skill 3")
        # Back to the first project: open the drop-down with a click, choose with the keyboard.
        self.click_control(program, COMBO1)
        popup = program.wait_popup()
        DESKTOP.press("Up", "Return")  # the open list holds the keyboard
        program.wait_gone(popup)
        second = dict(params="-warp 2 2 -skill 3", exe=stored(other_port), iwad=stored(FREEDOOM1))
        wait_until(lambda: os.path.exists(self.prog_file("second.cfg")), "the switch to save the new project")
        self.assertProject(self.prog_file("second.cfg"), **second)
        self.assertEqual(read(self.prog_file("launch.ini")),
                         registry(0, [("First", "first.cfg"), ("Second one", "second.cfg")]))

        self.close(program)
        self.assertEqual(read(self.prog_file("launch.ini")),
                         registry(0, [("First", "first.cfg"), ("Second one", "second.cfg")]))
        self.assertProject(self.prog_file("first.cfg"), **first_settings)
        self.assertProject(self.prog_file("second.cfg"), **second)


class RenameAndNoProject(Case):
    def heading(self, main):
        """The pixels of the heading's strip, the top line of the window's client area."""
        width, _, rgb = DESKTOP.pixels(main)
        _, top, _, height = place(HEADING)
        return rgb[top * width * 3:(top + height) * width * 3]

    # Catches Escape in Rename's box taken for an empty name: the heading and the drop-down entry
    # would go blank, and the next save would write the empty name into launch.ini.
    def test_rename_then_escape_keeps_the_heading(self):
        listed = registry(1, [("First", "first.cfg"), ("Second", "second.cfg")])
        write(self.prog_file("launch.ini"), listed)
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        before = self.heading(main)
        program.key("alt+n")
        box = program.wait_dialog("ZDoom Wadbrook")
        DESKTOP.type(box, "Never confirmed")
        DESKTOP.key(box, "Escape")
        program.wait_gone(box)
        program.assert_no_dialog(0.3)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "rename-escaped.png"))
        self.assertTrue(self.heading(main) == before, "the heading changed")
        self.close(program)
        self.assertEqual(read(self.prog_file("launch.ini")), listed)

    # Catches a window with no project current whose edits can be made (nothing would save them) or
    # whose access keys still reach the disabled commands, and a pick that leaves them disabled.
    def test_no_project_current_until_one_is_chosen(self):
        settings = dict(params="-first", exe=stored("/games/port"), iwad=stored(FREEDOOM2),
                        pwads=[stored(self.game_file("first.wad", pwad("KWFIRST", b"1")))])
        write(self.prog_file("first.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(-1, [("First", "first.cfg")]))
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "no-project.png"))
        self.assertEqual(dark_rows(main, 0), [False, False, False, False], "a PWAD shown with no project")
        for key in ("alt+1", "alt+w", "alt+n", "alt+d"):
            program.key(key)
            program.assert_no_dialog(0.5)

        self.click_control(program, COMBO1)
        popup = program.wait_popup()
        DESKTOP.press("Down", "Return")
        program.wait_gone(popup)
        wait_until(lambda: dark_rows(main, 0)[0], "the chosen project's PWAD")
        program.key("alt+1")
        dialog = program.wait_dialog("Set PWAD/additional file for the game")
        DESKTOP.key(dialog, "Escape")
        program.wait_gone(dialog)
        self.close(program)
        self.assertEqual(read(self.prog_file("launch.ini")), registry(0, [("First", "first.cfg")]))
        self.assertProject(self.prog_file("first.cfg"), **settings)


class SaveToBatch(Case):
    # Catches a batch file whose bytes differ from the one-line form, a missing ".bat", a
    # confirmation that is not the plain box, a replace that keeps old bytes, and a cancel that
    # writes or shows anything.
    def test_save_replace_and_cancel(self):
        settings = dict(params="-warp 1 1", exe=stored(os.path.join(self.files, "port wrapper.sh")),
                        iwad=stored(FREEDOOM2), patches=[stored(os.path.join(self.files, "c.deh"))],
                        pwads=[stored(os.path.join(self.files, "a.wad")), stored(os.path.join(self.files, "b.wad"))])
        write(self.prog_file("batch.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Batch", "batch.cfg")]))
        out_dir = os.path.join(self.root, "batch dir")
        os.makedirs(out_dir)
        expected = (f'#!/bin/sh\n{settings["exe"]} -iwad {settings["iwad"]} -file {settings["pwads"][0]} '
                    f'{settings["pwads"][1]}  -deh {settings["patches"][0]}  -warp 1 1\n').encode()
        # The execute bit follows the read bit as far as the user's umask allows.
        saved_mask = os.umask(0o027)
        try:
            program = self.start()
        finally:
            os.umask(saved_mask)
        program.wait_main()

        program.key("alt+t")
        program.answer_file_dialog("Type a Batch file name", os.path.join(out_dir, "game"))
        box = program.wait_dialog("Kestrune Wadbrook")
        self.assertEqual(read(os.path.join(out_dir, "game.bat")), expected)
        self.assertEqual(os.stat(os.path.join(out_dir, "game.bat")).st_mode & 0o7777, 0o750)
        self.assertEqual(DESKTOP.icon_colours(box), (0, 0), "a plain box, no icon")
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "batch-confirmation.png"))
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        self.assertProject(self.prog_file("batch.cfg"), **settings)

        write(os.path.join(out_dir, "game.bat"), b"old content that is longer than the new line " * 10)
        program.key("alt+t")
        dialog = program.wait_dialog("Type a Batch file name")
        DESKTOP.key(dialog, "ctrl+a")
        DESKTOP.type(dialog, os.path.join(out_dir, "game.bat"))
        DESKTOP.key(dialog, "Return")
        confirm = program.wait_dialog("Type a Batch file name", exclude=(dialog,))
        DESKTOP.key(confirm, "alt+y")
        program.wait_gone(dialog)
        box = program.wait_dialog("Kestrune Wadbrook")
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        self.assertEqual(read(os.path.join(out_dir, "game.bat")), expected)
        self.assertEqual(os.stat(os.path.join(out_dir, "game.bat")).st_mode & 0o7777, 0o750)

        program.key("alt+t")
        dialog = program.wait_dialog("Type a Batch file name")
        DESKTOP.key(dialog, "Escape")
        program.wait_gone(dialog)
        program.assert_no_dialog(0.5)
        self.assertEqual(sorted(os.listdir(out_dir)), ["game.bat"])
        self.close(program)


class NothingOutsideTheProgramDirectory(Case):
    # Catches a file dialog (or anything else) that writes or reads configuration outside the
    # program directory, such as Qt's QtProject.conf with its history and last folder: after two
    # sessions that used every dialog, a home and a config folder of their own are still empty, and
    # the second session's Add opens in the working directory, not in a folder the first one visited.
    def test_every_dialog_leaves_home_empty(self):
        empty_home = os.path.join(self.root, "empty home")
        os.makedirs(empty_home)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {"HOME": empty_home, "XDG_CONFIG_HOME": os.path.join(empty_home, ".config"),
               "XDG_RUNTIME_DIR": runtime}
        work = os.path.join(self.root, "work dir")
        here = os.path.join(work, "here.wad")
        write(here, pwad("KWHERE", b"here"))
        elsewhere = self.game_file("here.wad", pwad("KWELSE", b"elsewhere"))
        patch = self.game_file("patches/x.deh", dehacked("x"))
        port = self.wrapper()

        program = self.start(env, work_dir=work)
        program.wait_main()
        program.key("alt+i")
        box = program.wait_dialog("Kestrune Wadbrook v2.7.0")
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        self.click_control(program, EXE_BUTTON)
        program.answer_file_dialog("Choose the ZDoom EXE or Batch", port)
        program.key("alt+w")
        program.answer_file_dialog("Set the IWAD for the game", FREEDOOM2)
        program.key("alt+1")
        program.answer_file_dialog("Set PWAD/additional file for the game", elsewhere)
        program.key("alt+6")
        program.answer_file_dialog("Set the DeHackEd Patch for the game", patch)
        self.save_to_batch(program, os.path.join(self.files, "game"))
        self.click_control(program, NEW_BUTTON)
        self.answer_new_project(program, "Second", self.prog_file("second"), port, FREEDOOM2)
        self.close(program)
        self.assertEqual(_everything_in(empty_home), [])

        # A relative name typed into Add's dialog names a file of the folder the dialog shows.
        program = self.start(env, work_dir=work)
        program.wait_main()
        program.key("alt+1")
        program.answer_file_dialog("Set PWAD/additional file for the game", "here.wad")
        self.close(program)
        self.assertEqual(_everything_in(empty_home), [])
        self.assertIn(b"\r\n" + stored(here).encode() + b"\r\n", read(self.prog_file("second.cfg")))


def _everything_in(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, dirs, files in os.walk(folder) for name in dirs + files)


def _taken_records(records):
    """What a recording wrapper kept of the port's run (its output and its arguments), taken out of
    its folder so that the next run starts with none."""
    output = read(os.path.join(records, "port.out")).decode(errors="replace")
    arguments = read(os.path.join(records, "port.args")).decode().splitlines()
    for name in os.listdir(records):
        os.remove(os.path.join(records, name))
    return output, arguments


PORT_FILES = ("IWAD", "PWAD 1", "PWAD 2", "patch 1", "patch 2")
EVERY_FILE = list(PORT_FILES)
# What each port took of the project, measured: Play gives these ports the saved script's
# arguments on their command line (a response file would lose files); the saved script passes the
# same arguments itself.
PORTS_MEASURED = {
    "chocolate-doom": {"Play": EVERY_FILE, "saved script": EVERY_FILE},
    "crispy-doom": {"Play": EVERY_FILE, "saved script": EVERY_FILE},
    "woof": {"Play": EVERY_FILE, "saved script": EVERY_FILE},
    "dsda-doom": {"Play": EVERY_FILE, "saved script": EVERY_FILE},
}


class PortsPlayAndSavedScript(Case):
    GROUP = "ports"

    # Catches the README's "Ports" table no longer saying what Debian's ports do, and Play handing
    # one of them anything but the saved script's arguments: each port plays one project
    # (freedoom2.wad, two one-lump PWADs, two patches, in folders with spaces) through Play and
    # through the saved script started directly, and its own output tells which files it took, in
    # which order. The port is reached through a recording wrapper of its own name, which keeps
    # it off the display (its end-of-demo box would wait there). The table of results is left in
    # the artifacts as ports.md.
    def test_every_debian_port(self):
        pwads = [self.game_file("my maps/first map.wad", pwad("KWFIRST", b"first")),
                 self.game_file("my maps/second map.wad", pwad("KWSECOND", b"second"))]
        patches = [self.game_file("my patches/first patch.deh", dehacked("From the first patch")),
                   self.game_file("my patches/second patch.deh", dehacked("From the second patch"))]
        # dsda-doom's -timedemo wants a demo file, not a lump name; the others take the file too.
        demo = self.game_file("demo dir/demo1.lmp", lump(FREEDOOM2, "DEMO1"))
        files = [FREEDOOM2, *pwads, *patches]
        params = f'-nosound -timedemo "{demo}"'
        arguments = ["-iwad", FREEDOOM2, "-file", *pwads, "-deh", *patches, "-nosound", "-timedemo", demo]
        results = {}
        for name, port in PORTS.items():
            with self.subTest(port=name):
                records = os.path.join(self.records, name)
                os.makedirs(records)
                wrapper = port_wrapper(os.path.join(self.files, f"{name} port", name), records, port)
                settings = dict(params=params, exe=stored(wrapper), iwad=stored(FREEDOOM2),
                                patches=[stored(p) for p in patches], pwads=[stored(p) for p in pwads])
                write(self.prog_file("ports.cfg"), project(**settings))
                write(self.prog_file("launch.ini"), registry(0, [("Ports", "ports.cfg")]))
                play_output, play_arguments = self.play(records)
                self.assertEqual(play_arguments, arguments)
                script = self.save_script(os.path.join(self.files, f"{name} game"))
                script_output, script_arguments = self.run_script(script, records)
                self.assertEqual(script_arguments, arguments)
                results[name] = {}
                for route, output in (("Play", play_output), ("saved script", script_output)):
                    order = loaded_in_order(output, files)
                    self.assertEqual([f for f in order if f in pwads], [f for f in pwads if f in order], route)
                    self.assertEqual([f for f in order if f in patches], [f for f in patches if f in order], route)
                    results[name][route] = [PORT_FILES[files.index(f)] for f in loaded_files(output, files)]
        report = ["| Port | Play | Saved script |", "|---|---|---|"]
        for name, routes in results.items():
            report.append(f"| {name} | {', '.join(routes['Play']) or 'nothing'} | "
                          f"{', '.join(routes['saved script']) or 'nothing'} |")
        write(os.path.join(ARTIFACTS, "ports.md"), "\n".join(report) + "\n")
        self.assertEqual(results, PORTS_MEASURED)

    def play(self, records):
        """Play through the menu bar; the port's output and arguments once it has ended."""
        program = self.start()
        program.wait_main()
        program.key("alt+p")
        wait_until(lambda: os.path.exists(os.path.join(records, "port.rc")), "the port to end", PORT_TIMEOUT)
        program.assert_no_dialog(0.3)
        # Written as in every case, though this port does not read it.
        self.assertTrue(read(self.prog_file(RESPONSE)).startswith(f'-iwad "{FREEDOOM2}"\r\n'.encode()))
        self.close(program)
        return _taken_records(records)

    def save_script(self, path):
        program = self.start()
        program.wait_main()
        script = self.save_to_batch(program, path)
        self.close(program)
        return script

    def run_script(self, script, records):
        """Starts the saved script itself (exec, no shell in between), as a file manager or a
        terminal would; the port's output and the arguments it got."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "LANG": "C.UTF-8",
               "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
        subprocess.run([script], cwd=self.files, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=PORT_LIMIT + 30, check=False)
        output = read(os.path.join(records, "port.out")).decode(errors="replace")
        return output, read(os.path.join(records, "port.args")).decode().splitlines()


STAND_IN_FLATPAK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "flatpak_stand_in.py")


def _bwrap_runs():
    """Why bubblewrap can't make a sandbox here, or None when it can."""
    if not shutil.which("bwrap"):
        return "bwrap is missing: run scripts/setup.sh test"
    done = subprocess.run(["bwrap", "--unshare-all", "--ro-bind", "/usr", "/usr", "--symlink", "usr/bin", "/bin",
                           "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64", "--", "/usr/bin/true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30, check=False)
    return None if done.returncode == 0 else f"bwrap can't make a sandbox here: {done.stderr.decode().strip()}"


class FlatpakPortInASandbox(Case):
    """A Flatpak port in a sandbox that sees only what it was granted: the stand-in flatpak runs
    Debian's chocolate-doom under bubblewrap, as the app of a user's export in the case's home."""
    GROUP = "ports"

    APP = "org.kestrune.SandboxedPort"

    def setUp(self):
        super().setUp()
        reason = _bwrap_runs()
        if reason:
            if os.environ.get("CI"):
                self.fail(reason)
            self.skipTest(reason)
        stand_in = os.path.join(self.root, "stand-in bin")
        os.makedirs(stand_in)
        os.symlink(STAND_IN_FLATPAK, os.path.join(stand_in, "flatpak"))
        self.export = os.path.join(self.home, ".local/share/flatpak/exports/bin", self.APP)
        write(self.export, "#!/bin/sh\nexec flatpak run --branch=stable --arch=x86_64 --command=chocolate-doom "
                           f'{self.APP} "$@"\n')
        os.chmod(self.export, 0o755)
        # The port's own settings, in its sandbox's data folder: no end screen that waits for a key.
        write(os.path.join(self.home, ".var/app", self.APP, "data/chocolate-doom/chocolate-doom.cfg"),
              "show_endoom 0\n")
        # Three folders, one with a space, one with a quote, one with a colon, and the IWAD in the
        # system's folder, which the sandbox sees under /run/host. The first PWAD's demo plays.
        self.pwads = [self.game_file("my maps/first map.wad", pwad("DEMO1", short_demo(35))),
                      self.game_file("it's maps/second map.wad", pwad("KWSECOND", b"second"))]
        self.patches = [self.game_file("patch: dir/first patch.deh", dehacked("From the first patch")),
                        self.game_file("patch: dir/second patch.deh", dehacked("From the second patch"))]
        settings = dict(params="-nosound -playdemo demo1", exe=stored(self.export), iwad=stored(FREEDOOM2),
                        patches=[stored(p) for p in self.patches], pwads=[stored(p) for p in self.pwads])
        write(self.prog_file("sandbox.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Sandboxed", "sandbox.cfg")]))
        self.env = {"PATH": stand_in + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                    "KW_STAND_IN_RECORDS": self.records, "KW_STAND_IN_LIMIT": str(PORT_LIMIT)}
        self.iwad = "/run/host" + FREEDOOM2
        maps, others = os.path.dirname(self.pwads[0]), os.path.dirname(self.pwads[1])
        patches = os.path.dirname(self.patches[0]).replace(":", "\\:")
        self.words = ["run", "--branch=stable", "--arch=x86_64", "--command=chocolate-doom",
                      "--filesystem=host-os:ro", f"--filesystem={maps}:ro", f"--filesystem={others}:ro",
                      f"--filesystem={patches}:ro", self.APP, "-iwad", self.iwad, "-file", *self.pwads,
                      "-deh", *self.patches, "-nosound", "-playdemo", "demo1"]

    def flatpak_words(self):
        return read(self.record("flatpak.args")).decode().splitlines()

    def port_status(self):
        wait_until(lambda: os.path.exists(self.record("port.rc")), "the port to end", PORT_TIMEOUT)
        status = int(read(self.record("port.rc")))
        for name in ("port.rc", "port.pid"):
            os.remove(self.record(name))
        return status

    def play(self, env):
        """Play through its key; the program, once the port has ended, and the port's status."""
        program = self.start(env)
        program.wait_main()
        program.key("alt+p")
        return program, self.port_status()

    def saved_script(self, env):
        """Saves the game to a script and runs it as a terminal would: its status and output."""
        program = self.start(env)
        program.wait_main()
        script = self.save_to_batch(program, os.path.join(self.files, "sandboxed"))
        self.close(program)
        run_env = dict(env, HOME=self.home, LANG="C.UTF-8", SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        done = subprocess.run([script], cwd=self.files, env=run_env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=PORT_LIMIT + 30, check=False)
        self.port_status()
        return done.returncode, done.stdout.decode(errors="replace")

    def assertLoadedEveryFile(self, output, route):
        files = [self.iwad, *self.pwads, *self.patches]
        self.assertEqual(loaded_files(output, files), files, route)
        for path in files:
            self.assertNotIn(f"couldn't open {path}", output, route)
            self.assertNotIn(f"Unable to open {path}", output, route)

    # Catches a Flatpak port started by its export (which grants it nothing), a folder of the
    # project not granted or granted by a name flatpak reads otherwise (the colon), the IWAD named
    # where the sandbox has none, and the saved script starting it otherwise than Play: through Play
    # and through the saved script, the port's own output shows it took every file and it ended well.
    def test_play_and_the_saved_script_load_every_file(self):
        program, status = self.play(self.env)
        self.assertEqual(status, 0)
        self.assertEqual(self.flatpak_words(), self.words)
        program.assert_no_dialog(0.5)
        self.close(program)
        self.assertLoadedEveryFile(read(program.log).decode(errors="replace"), "Play")

        status, output = self.saved_script(self.env)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.flatpak_words(), self.words, "the saved script")
        self.assertLoadedEveryFile(output, "the saved script")

    # Catches a sandbox that shows the port what it was not granted, which would let the case above
    # pass whatever Play grants: with the IWAD's grant left out, the port finds no IWAD and fails,
    # and Play says so in its critical box.
    def test_a_grant_left_out_fails_the_port(self):
        env = dict(self.env, KW_STAND_IN_REFUSE="host-os:ro")
        not_found = f"IWAD file '{self.iwad}' not found!"
        program, status = self.play(env)
        self.assertNotEqual(status, 0)
        self.dismiss_critical(program, "flatpak-port-without-a-grant.png")
        self.close(program)
        self.assertIn(not_found, read(program.log).decode(errors="replace"))

        status, output = self.saved_script(env)
        self.assertNotEqual(status, 0, output)
        self.assertIn(not_found, output)


def save_demo(path, map_number):
    """A vanilla demo (version 109) of a few tics at MAPxx, skill 3, one tic of which asks the game
    to save into slot 0 (BT_SPECIAL | BTS_SAVEGAME), as a player's save key does; then it ends."""
    header = bytes([109, 2, 1, map_number, 0, 0, 0, 0, 0, 1, 0, 0, 0])
    tics = bytes(4) * 10 + bytes([0, 0, 0, 0x82]) + bytes(4) * 10
    write(path, header + tics + b"\x80")
    return path


def demo_start(data):
    """(skill 1 to 5, episode, map) from a demo's header: after its version byte, a vanilla demo
    (109) holds the skill (0 to 4), episode and map; a Boom one (200 to 214) first six bytes of
    signature and one of compatibility; an MBF21 one (221) the signature alone."""
    version = data[0]
    at = 1 if version <= 109 else 7 if version == 221 else 8
    return data[at] + 1, data[at + 1], data[at + 2]


def _port_of(records):
    """The process id of the port a recording wrapper started (through timeout)."""
    wrapper = int(read(os.path.join(records, "port.pid")))
    for child in _children(wrapper):
        for port in _children(child):
            return port
    return None


class PlayFromAMap(Case):
    """Play's context menu with each Debian port: a map at a skill, and a save folder per project."""
    GROUP = "maps"

    def open_play_menu(self, program):
        """Right-clicks Play; the keyboard then walks its menu."""
        main = program.main
        DESKTOP.xdotool("windowfocus", "--sync", str(main))
        left, top, _, _ = DESKTOP.geometry(main)
        DESKTOP.xdotool("mousemove", "--sync", str(left + 14), str(top + 9), "click", "3")
        DESKTOP.park_mouse()
        time.sleep(0.6)

    def choose(self, program, *keys, screenshot=None):
        """Opens Play's menu and presses the keys, the last of them once the screenshot is taken."""
        self.open_play_menu(program)
        DESKTOP.press(*keys[:-1])
        time.sleep(0.4)
        if screenshot:
            self.menu_screenshot(program, screenshot)
        DESKTOP.press(keys[-1])
        time.sleep(0.4)

    def one_project(self, port, params, records, name="Free", file_name="free.cfg", projects=None):
        wrapper = port_wrapper(os.path.join(self.files, f"{os.path.basename(port)} port",
                                            os.path.basename(port)), records, port)
        write(self.prog_file(file_name), project(params=params, exe=stored(wrapper), iwad=stored(FREEDOOM2)))
        listed = projects or [(name, file_name)]
        write(self.prog_file("launch.ini"), registry([f for _, f in listed].index(file_name), listed))

    def wait_port_output(self, records, text):
        out = os.path.join(records, "port.out")
        wait_until(lambda: os.path.exists(out) and text in read(out).decode(errors="replace"),
                   f"the port to write {text!r}", PORT_TIMEOUT)

    def end_port(self, records, number=signal.SIGTERM):
        """Ends a port that would play on, and waits for its wrapper."""
        port = _port_of(records)
        if port is not None and _alive(port):
            os.kill(port, number)
        wait_until(lambda: os.path.exists(os.path.join(records, "port.rc")), "the port to end", PORT_TIMEOUT)

    def finish(self, program, records):
        program.assert_no_dialog(0.3)
        self.close(program)
        return _taken_records(records)

    # Catches "Play from" not starting the port at the chosen map and skill, in its own words
    # (-warp and -skill after the project's parameters), or a skill that reaches Play: each Debian
    # port shows by itself where it began. chocolate-doom records a demo of 1 KiB and ends; woof
    # and dsda-doom (which records only at a chosen compatibility level) write theirs when ended
    # with SIGTERM; crispy-doom plays no tic headless in real time, so its own line for the level
    # it set up is the evidence, and the test ends it. The demo header holds the skill, episode and
    # map. Leaves the screenshot of the menu (play-from.png, beside the README), taken over the
    # project whose parameters are the shortest.
    def test_each_debian_port_starts_at_the_map_and_skill_chosen(self):
        # (port, map, skill, parameters after -nosound)
        runs = [("chocolate-doom", 7, 4, "-maxdemo 1 -record"),
                ("crispy-doom", 5, 2, ""),
                ("woof", 3, 5, "-record"),
                ("dsda-doom", 11, 1, "-complevel 9 -record")]
        for name, map_number, skill, extra in runs:
            with self.subTest(port=name):
                records = os.path.join(self.records, name)
                os.makedirs(records)
                demo = os.path.join(self.files, f"{name} demo")
                params = "-nosound" + (f' {extra} "{demo}"' if extra else "")
                self.one_project(PORTS[name], params, records)
                program = self.start()
                program.wait_main()
                # Skill: Copy Command Line, Play from, Skill, then its items from the port's default.
                self.choose(program, "Down", "Down", "Down", "Right", *["Down"] * skill, "Return")
                self.choose(program, "Down", "Down", "Right", *["Down"] * (map_number - 1), "Return",
                            screenshot="play-from.png" if name == "crispy-doom" else None)
                wait_until(lambda: os.path.exists(os.path.join(records, "port.args")), "the port to start")
                if name == "crispy-doom":
                    self.wait_port_output(records, f"P_SetupLevel: MAP{map_number:02}")
                    self.end_port(records)
                elif name == "woof":
                    self.wait_port_output(records, f"P_SetupLevel: MAP{map_number:02}")
                    time.sleep(0.5)
                    self.end_port(records)
                elif name == "dsda-doom":
                    # Its last line of start-up; it writes nothing when the level is set up, which
                    # takes well under a second after it here.
                    self.wait_port_output(records, "Using data file directory")
                    time.sleep(3)
                    self.end_port(records)
                else:
                    wait_until(lambda: os.path.exists(os.path.join(records, "port.rc")), "the port to end",
                               PORT_TIMEOUT)
                output, arguments = self.finish(program, records)
                words = ["-iwad", FREEDOOM2, "-nosound", *extra.split(), *([demo] if extra else [])]
                self.assertEqual(arguments, [*words, "-warp", str(map_number), "-skill", str(skill)])
                if name == "crispy-doom":
                    skills = ["Baby", "Easy", "Normal", "Hard", "Nightmare"]
                    self.assertIn(f"P_SetupLevel: MAP{map_number:02} (freedoom2.wad) {skills[skill - 1]} ", output)
                else:
                    self.assertTrue(os.path.exists(demo + ".lmp"), output)
                    self.assertEqual(demo_start(read(demo + ".lmp")), (skill, 1, map_number), output)

    # Catches "Keep this project's saves apart" not giving each port its own option with the
    # project's own folder, two projects sharing a folder, and Play not making the folder. Ports
    # write a save only when asked and none writes anything into the folder at its start (seen with
    # each). chocolate-doom saves when a demo asks, so a demo with a save in it leaves each
    # project's save in its folder and none where the port keeps saves otherwise; crispy-doom
    # saves nothing during a demo, so it loads each folder's save (written by chocolate-doom, of
    # MAP03 for one project and MAP05 for the other) and its own line names the level; woof names
    # the file it would load, in the project's folder; dsda-doom reads no vanilla save and has no
    # -loadgame, so for it the test sees the option and folder among its arguments and the port
    # running to the end of its demo with them (it refuses an option it does not know).
    def test_two_projects_keep_their_saves_in_two_folders(self):
        projects = [("First", "first.cfg"), ("Second game", "second game.cfg")]
        folders = {f: os.path.join(self.prog_dir, "saves", f) for _, f in projects}
        maps = {"first.cfg": 3, "second game.cfg": 5}
        demos = {f: save_demo(os.path.join(self.files, f"save at {m}.lmp"), m) for f, m in maps.items()}
        for name, option in (("chocolate-doom", "-savedir"), ("crispy-doom", "-savedir"), ("woof", "-save"),
                             ("dsda-doom", "-save")):
            for _, file_name in projects:
                with self.subTest(port=name, project=file_name):
                    records = os.path.join(self.records, name)
                    os.makedirs(records, exist_ok=True)
                    params = {"chocolate-doom": f'-nosound -timedemo "{demos[file_name]}"',
                              "crispy-doom": "-nosound -loadgame 0", "woof": "-nosound -loadgame 0",
                              "dsda-doom": f'-nosound -timedemo "{demos[file_name]}"'}[name]
                    self.one_project(PORTS[name], params, records, file_name=file_name, projects=projects)
                    program = self.start()
                    program.wait_main()
                    # The check item is the last of Play's menu.
                    self.choose(program, "Down", "Down", "Down", "Down", "Return")
                    program.key("alt+p")
                    wait_until(lambda: os.path.exists(os.path.join(records, "port.args")), "the port to start")
                    if name == "crispy-doom":
                        self.wait_port_output(records, "P_SetupLevel:")
                        self.end_port(records)
                    wait_until(lambda: os.path.exists(os.path.join(records, "port.rc")), "the port to end",
                               PORT_TIMEOUT)
                    output, arguments = self.finish(program, records)
                    folder = folders[file_name]
                    self.assertEqual(arguments[-2:], [option, folder])
                    self.assertProject(self.prog_file(file_name), params=f'{params} {option} "{folder}"',
                                       exe=stored(os.path.join(self.files, f"{name} port", name)),
                                       iwad=stored(FREEDOOM2))
                    self.assertTrue(os.path.isdir(folder))
                    if name == "chocolate-doom":
                        self.assertEqual(os.listdir(folder), ["doomsav0.dsg"])
                    elif name == "crispy-doom":
                        self.assertIn(f"P_SetupLevel: MAP{maps[file_name]:02} ", output)
                    elif name == "woof":
                        self.assertIn(f"Couldn't read file {folder}/woofsav0.dsg", output)
                    else:
                        self.assertIn("Timed 21 gametics", output)
        # Only the two folders hold saves, each its own.
        self.assertEqual(sorted(os.listdir(os.path.join(self.prog_dir, "saves"))), sorted(folders))
        kept = [os.path.join(top, f) for top, _, files in os.walk(self.home) for f in files if f.endswith(".dsg")]
        self.assertEqual(kept, [])


class PortsThatFail(Case):
    """What the player sees when a port ends badly; the port's own words reach the program's output."""
    GROUP = "maps"

    def play_port(self, port, iwad=FREEDOOM2):
        write(self.prog_file("fail.cfg"), project(exe=stored(port), iwad=stored(iwad)))
        write(self.prog_file("launch.ini"), registry(0, [("Failing", "fail.cfg")]))
        program = self.start()
        program.wait_main()
        program.key("alt+p")
        return program

    def log(self, program):
        return read(program.log).decode(errors="replace")

    # Catches a port that fails without a word in the window, a message without the line the port
    # wrote or with another box than the critical one, and port output that no longer reaches the
    # program's own standard error.
    def test_a_port_that_exits_3_is_told_with_its_last_line(self):
        port = self.game_file("broken port", "#!/bin/sh\necho 'about to fail'\n"
                                             "echo 'R_Init: no such texture \u00abMIDGRATE\u00bb' >&2\nexit 3\n")
        os.chmod(port, 0o755)
        program = self.play_port(port)
        box = program.wait_dialog("Kestrune Wadbrook")
        red, _ = DESKTOP.icon_colours(box)
        self.assertGreater(red, 50, "the critical icon")
        # The text itself is checked by the window tests; here it is left for a look.
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "port-failed.png"))
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        program.assert_no_dialog(0.3)
        self.close(program)
        self.assertIn("about to fail\n", self.log(program))
        self.assertIn("R_Init: no such texture \u00abMIDGRATE\u00bb\n", self.log(program))

    # Catches a message for a port that ended well.
    def test_a_port_that_exits_0_shows_nothing(self):
        port = self.game_file("fine port", f"#!/bin/sh\necho 'all fine'\ntouch '{self.record('done')}'\n")
        os.chmod(port, 0o755)
        program = self.play_port(port)
        wait_until(lambda: os.path.exists(self.record("done")), "the port to end")
        program.assert_no_dialog(1.0)
        self.close(program)
        self.assertIn("all fine\n", self.log(program))

    # Catches dsda-doom's fatal error (it only prints it, then ends with status 255) going unseen;
    # the words in the box are checked by the window test that runs the same port.
    def test_dsda_doom_without_its_iwad_is_told(self):
        program = self.play_port(PORTS["dsda-doom"], iwad=os.path.join(self.files, "no such.wad"))
        box = program.wait_dialog("Kestrune Wadbrook", timeout=PORT_TIMEOUT)
        red, _ = DESKTOP.icon_colours(box)
        self.assertGreater(red, 50, "the critical icon")
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "dsda-doom-without-iwad.png"))
        self.assertIn("IdentifyVersion: IWAD not found\n", self.log(program))
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        self.close(program)

    # Catches a port that outlives the program and then meets a broken pipe (SIGPIPE ends it, or
    # its writes fail) or a full one (it stops): it writes for three seconds after Exit, and every
    # line reaches the program's output.
    def test_a_port_writing_after_exit_writes_every_line(self):
        failed, done = self.record("failed"), self.record("done")
        port = self.game_file("chatty port", f"""#!/bin/sh
i=1
while [ $i -le 40 ]; do
  echo "line $i" || echo "out $i" >> '{failed}'
  echo "error line $i" >&2 || echo "err $i" >> '{failed}'
  sleep 0.1
  i=$((i+1))
done
echo done > '{done}'
""")
        os.chmod(port, 0o755)
        program = self.play_port(port)
        wait_until(lambda: "line 3\n" in self.log(program), "the port to write")
        self.close(program)
        self.assertNotIn("line 40\n", self.log(program), "the port was done before the program")
        wait_until(lambda: os.path.exists(done), "the port to end", 20)
        self.assertFalse(os.path.exists(failed), read(failed) if os.path.exists(failed) else "")
        wait_until(lambda: "error line 40\n" in self.log(program) and "\nline 40\n" in self.log(program),
                   "the last lines to reach the output", 10)
        log = self.log(program)
        for i in range(1, 41):
            self.assertEqual(log.count(f"\nline {i}\n") + log.startswith(f"line {i}\n"), 1, i)
            self.assertIn(f"error line {i}\n", log)


class FindsWhatAPlayerHas(Case):
    """The pickers where the player's files are, Add of several files, the command Play would start
    and a failed port's details."""

    def one_project(self, **settings):
        write(self.prog_file("find.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Finds", "find.cfg")]))

    # Catches the IWAD dialog opening in a folder without a WAD (where the program was started)
    # when DOOMWADDIR names one that holds a WAD, and a bare name typed there not taken from that
    # folder. Leaves the screenshot of the dialog and its sidebar that the README shows.
    def test_the_iwad_dialog_opens_where_doomwaddir_points(self):
        # A short folder, so that the screenshot shows it as a player's own folder would.
        games = tempfile.mkdtemp(prefix="doom ")
        self.addCleanup(shutil.rmtree, games, True)
        wads = os.path.join(games, "my wads")
        iwad = os.path.join(wads, "doom2.wad")
        write(iwad, pwad("MAP01", b"an IWAD"))
        empty = os.path.join(self.root, "started here")
        os.makedirs(empty)
        write(os.path.join(empty, "notes.txt"), b"no WAD here")
        self.one_project(exe=stored(PORTS["chocolate-doom"]))
        program = self.start(extra_env={"DOOMWADDIR": wads}, work_dir=empty)
        program.wait_main()
        program.key("alt+w")
        dialog = program.wait_dialog("Set the IWAD for the game")
        time.sleep(0.5)  # the folder is read in the background
        DESKTOP.screenshot(dialog, os.path.join(ARTIFACTS, "iwad-dialog.png"))
        DESKTOP.type(dialog, "doom2.wad")
        DESKTOP.key(dialog, "Return")
        program.wait_gone(dialog)
        self.close(program)
        self.assertProject(self.prog_file("find.cfg"), exe=stored(PORTS["chocolate-doom"]), iwad=stored(iwad))

    # Catches Add taking one file of several typed in its name box, adding the first twice, or
    # appending them in another order than typed: both orders, into both lists, in the folder the
    # dialog shows (where the dialog's own reading of its name box went wrong).
    def test_add_with_two_quoted_names_adds_both_in_order(self):
        maps = {n: self.game_file(n, pwad("KW" + n[:4].upper(), n.encode())) for n in ("gamma.wad", "beta.wad")}
        patches = {n: self.game_file(n, dehacked(n)) for n in ("tweak.deh", "second.bex")}
        for first, second in ((0, 1), (1, 0)):
            with self.subTest(order=(first, second)):
                self.one_project()
                # Started among the files, so that Add's dialog opens there.
                program = self.start(work_dir=self.files)
                program.wait_main()
                wads = [list(maps)[first], list(maps)[second]]
                debs = [list(patches)[first], list(patches)[second]]
                program.key("alt+1")
                program.answer_file_dialog("Set PWAD/additional file for the game", '"%s" "%s"' % tuple(wads))
                program.key("alt+6")
                program.answer_file_dialog("Set the DeHackEd Patch for the game", '"%s" "%s"' % tuple(debs))
                program.assert_no_dialog(0.3)
                self.close(program)
                self.assertProject(self.prog_file("find.cfg"), pwads=[stored(maps[n]) for n in wads],
                                   patches=[stored(patches[n]) for n in debs])

    # Catches Open doing nothing, with no word, when the files selected with Ctrl+A include names a
    # project file can't keep: the others are added and the skipped ones named in one message.
    # Leaves the screenshot of that message over the window.
    def test_select_all_with_names_a_project_cant_keep(self):
        kept = [self.game_file(n, pwad("KWKEPT", n.encode())) for n in ("a1.wad", "a2.wad")]
        for name in ('q"x.wad', 'say "hi".wad'):
            self.game_file(name, pwad("KWSKIP", b"skipped"))
        self.one_project()
        program = self.start(work_dir=self.files)
        program.wait_main()
        program.key("alt+1")
        dialog = program.wait_dialog("Set PWAD/additional file for the game")
        time.sleep(0.5)  # the folder is read in the background
        # A click in the list gives it the focus; Ctrl+A selects every file, Alt+O is Open.
        DESKTOP.click(dialog, 200, 150)
        DESKTOP.key(dialog, "ctrl+a")
        time.sleep(0.3)
        DESKTOP.key(dialog, "alt+o")
        program.wait_gone(dialog)
        box = program.wait_dialog("Kestrune Wadbrook")
        time.sleep(0.3)
        DESKTOP.screenshot(None, os.path.join(ARTIFACTS, "add-skipped-names.png"))
        self.assertGreater(DESKTOP.icon_colours(box)[0], 50, "the critical icon")
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        program.assert_no_dialog(0.3)
        self.close(program)
        self.assertProject(self.prog_file("find.cfg"), pwads=[stored(p) for p in kept])

    # Catches Play's tooltip not showing, and its copy not holding the command line Play would start
    # (the port of the table with -iwad and the IWAD's path): the copy is pasted into the parameters,
    # which closing saves. Leaves the screenshot of the tooltip.
    def test_the_tooltip_over_play_and_its_copy(self):
        port = self.game_file("ports/chocolate-doom", "#!/bin/sh\nexit 0\n")
        os.chmod(port, 0o755)
        self.one_project(exe=stored(port), iwad=stored(FREEDOOM2))
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        # Tooltips show over the active window only.
        DESKTOP.xdotool("windowfocus", "--sync", str(main))
        left, top, _, _ = DESKTOP.geometry(main)
        DESKTOP.xdotool("mousemove", "--sync", str(left + 200), str(top + 200))
        DESKTOP.xdotool("mousemove", "--sync", str(left + 14), str(top + 9))
        tooltip = program.wait_popup()
        time.sleep(0.3)
        DESKTOP.screenshot(None, os.path.join(ARTIFACTS, "play-tooltip.png"))
        _, _, width, height = DESKTOP.geometry(tooltip)
        self.assertLess(height, 200, "a tooltip of a few lines")
        # Right-click Play, then its one item.
        DESKTOP.xdotool("click", "3")
        menu = program.wait_popup()
        DESKTOP.press("Down", "Return")
        program.wait_gone(menu)
        DESKTOP.park_mouse()
        self.click_control(program, TEXT1)
        program.key("ctrl+a", "ctrl+v")
        time.sleep(0.3)
        self.close(program)
        # The port's folder holds a space, so its word is single-quoted; the IWAD's path stays bare.
        command = f"'{port}' -iwad {FREEDOOM2}"
        self.assertProject(self.prog_file("find.cfg"), exe=stored(port), iwad=stored(FREEDOOM2), params=command)
        self.assertFalse(os.path.exists(self.prog_file(RESPONSE)), "the tooltip or the copy wrote the response file")

    # Catches a failed port's box that shows every line the port wrote (50 here), one without a
    # Details button or whose details do not open, its colour codes shown as text, and output relayed
    # otherwise than byte for byte (the colours, the progress line with its backspaces). The details'
    # text, selected, copied and pasted into the parameters, reaches the project file. Leaves
    # screenshots of the box and of its details, which open at their last line.
    def test_a_port_that_writes_50_lines_and_exits_3_has_details(self):
        progress = "R_Init: Init DOOM refresh daemon - [     ]" + "\b" * 6 + "....."
        printed = progress.replace("\b", "\\b")
        port = self.game_file("noisy port", "#!/bin/sh\n"
                                            "i=1; while [ $i -le 49 ]; do "
                                            "printf '\\033[32mW_Init: line %d\\033[0m\\n' $i; i=$((i+1)); done\n"
                                            "printf '" + printed + "\\n'\nexit 3\n")
        os.chmod(port, 0o755)
        self.one_project(exe=stored(port), iwad=stored(FREEDOOM2))
        program = self.start()
        program.wait_main()
        program.key("alt+p")
        box = program.wait_dialog("Kestrune Wadbrook")
        time.sleep(0.3)
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "port-failed-box.png"))
        _, _, _, closed = DESKTOP.geometry(box)
        self.assertLess(closed, 250, "the box holds a few lines, not fifty")
        # From OK, the default button, to "Show Details...".
        DESKTOP.key(box, "Tab", "space")
        wait_until(lambda: DESKTOP.geometry(box)[3] > closed + 60, "the details to open")
        time.sleep(0.3)
        DESKTOP.screenshot(box, os.path.join(ARTIFACTS, "port-failed-details.png"))
        # The opened details hold the focus: their text, selected and copied, as a user would.
        DESKTOP.key(box, "ctrl+a", "ctrl+c")
        DESKTOP.key(box, "Escape")
        program.wait_gone(box)
        self.click_control(program, TEXT1)
        program.key("ctrl+a", "ctrl+v")
        time.sleep(0.3)
        self.close(program)
        log = read(program.log)
        self.assertIn((progress + "\n").encode(), log)
        for i in range(1, 50):
            self.assertIn(f"\033[32mW_Init: line {i}\033[0m\n".encode(), log)
        lines = read(self.prog_file("find.cfg")).split(b"\r\n")
        copied = lines[lines.index(b";Additional Parameters") + 1]
        self.assertTrue(copied.endswith(b"W_Init: line 49 R_Init: Init DOOM refresh daemon - [....."), copied)
        self.assertNotIn(b"\033", copied)
        self.assertNotIn(b"[32m", copied)


class OwnDescriptors(Case):
    """The program's own standard descriptors: closed when it starts, or a terminal nobody reads."""
    GROUP = "instances"

    def chatty_port(self, lines):
        """A project whose port leaves a record as it starts, prints lines to its standard output,
        then to its standard error, and leaves a record once it is done."""
        started, done = self.record("started"), self.record("done")
        printing = f"awk 'BEGIN {{ for (i = 1; i <= {lines}; i++) print \"line \" i \" of the port\" }}'"
        port = self.game_file("chatty port", f"#!/bin/sh\ntouch '{started}'\n{printing}\n{printing} >&2\n"
                                             f"touch '{done}'\n")
        os.chmod(port, 0o755)
        write(self.prog_file("chatty.cfg"), project(exe=stored(port), iwad=stored(FREEDOOM2)))
        write(self.prog_file("launch.ini"), registry(0, [("Chatty", "chatty.cfg")]))
        return started, done

    @contextlib.contextmanager
    def played_on_a_terminal_nobody_reads(self, started, fill=False):
        """Starts the program with its standard output and error on a pseudo-terminal that nobody
        reads, plays, and waits for the port's record that it has started; with fill, the case
        then writes into the terminal until it takes no more, as output nobody reads leaves it."""
        master, terminal = pty.openpty()
        program = None
        try:
            program = self.start(output=terminal)
            program.wait_main()
            program.key("alt+p")
            wait_until(lambda: os.path.exists(started), "the port to start", 60)
            if fill:
                filler = os.open(os.ttyname(terminal), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
                try:
                    while True:
                        os.write(filler, b"x" * 4096)
                except BlockingIOError:
                    pass
                finally:
                    os.close(filler)
            yield program
        finally:
            # A failed case leaves no copy behind for the next one; a relay stalled on the terminal
            # fails its writes once the terminal has gone, and reads its port on to the end.
            if program:
                program.stop()
            os.close(terminal)
            os.close(master)

    # Catches a descriptor of the program's own landing on a closed standard one: the end-signal
    # pipe there took what was written to "stderr" (or a port's relayed line) for an end signal,
    # and the window closed by itself.
    def test_started_with_standard_descriptors_closed(self):
        _, done = self.chatty_port(3)
        for closed in ((1, 2), (0, 1)):
            with self.subTest(closed=closed):
                if os.path.exists(done):
                    os.remove(done)
                program = self.start(closed=closed)
                program.wait_main()
                program.key("alt+p")
                wait_until(lambda: os.path.exists(done), "the port to end")
                program.assert_no_dialog(1.0)
                self.assertIsNone(program.process.poll(), "the window closed by itself")
                self.close(program)

    # Catches the window's thread stopping in a write to the program's own output when that is a
    # terminal nobody reads (a stalled ssh link): a second start found the window not answering.
    # The port waits for that terminal, as it would started from it, and goes on to its end once the
    # terminal has gone.
    def test_a_terminal_that_nobody_reads(self):
        started, done = self.chatty_port(20000)
        with self.played_on_a_terminal_nobody_reads(started) as program:
            program.key("alt+i")
            box = program.wait_dialog("Kestrune Wadbrook v2.7.0")
            DESKTOP.screenshot(None, os.path.join(ARTIFACTS, "info-over-a-stalled-terminal.png"))
            DESKTOP.key(box, "Return")
            program.wait_gone(box)
            self.close(program)
            self.assertFalse(os.path.exists(done), "the port went on as if the terminal had read its output")
        wait_until(lambda: os.path.exists(done), "the port to end once the terminal had gone", 60)

    # Catches a line of the program's own that waits for a terminal nobody reads: at SIGTERM the
    # abandoned box's text went to standard error with a write that never returned, the closing
    # save never ran (the typed parameters lost) and only kill -9 ended the program. The terminal
    # is full before the port fails: a port that filled it itself would wait for it, and fail
    # only once it had gone.
    def test_sigterm_over_a_terminal_that_nobody_reads_saves_the_edit(self):
        go = self.record("go")
        started = self.record("started")
        port = self.game_file("failing port", f"""#!/bin/sh
touch '{started}'
while [ ! -e '{go}' ]; do sleep 0.05; done
exit 3
""")
        os.chmod(port, 0o755)
        for open_box in ("the failed port's box", "Info"):
            with self.subTest(open_box):
                for record in (go, started):
                    if os.path.exists(record):
                        os.remove(record)
                settings = dict(params="-old", exe=stored(port), iwad=stored(FREEDOOM2))
                write(self.prog_file("chatty.cfg"), project(**settings))
                write(self.prog_file("launch.ini"), registry(0, [("Chatty", "chatty.cfg")]))
                with self.played_on_a_terminal_nobody_reads(started, fill=True) as program:
                    if open_box == "Info":
                        write(go, "")
                        failed = program.wait_dialog("Kestrune Wadbrook")
                        DESKTOP.key(failed, "Return")
                        program.wait_gone(failed)
                    self.type_into_text1(program, "-typed after the port")
                    if open_box == "Info":
                        program.key("alt+i")
                        program.wait_dialog("Kestrune Wadbrook v2.7.0")
                    else:
                        write(go, "")
                        program.wait_dialog("Kestrune Wadbrook")
                    program.signal(signal.SIGTERM)
                    self.assertEqual(program.wait_exit(2), 0)
                    settings["params"] = "-typed after the port"
                    self.assertProject(self.prog_file("chatty.cfg"), **settings)


class MissingFiles(Case):
    # Catches a missing PWAD, patch or IWAD drawn like the others, and a file moved away while the
    # window was inactive still drawn as there when the player comes back. Leaves the screenshot
    # that the README shows.
    def test_missing_entries_are_drawn_as_missing(self):
        # A short folder, so that the screenshot shows the names as a player's own folder would.
        games = tempfile.mkdtemp(prefix="doom ")
        self.addCleanup(shutil.rmtree, games, True)
        maps = [os.path.join(games, "my maps", n) for n in ("mapsofchaos.wad", "eviternity.wad", "sunlust.wad")]
        patches = [os.path.join(games, "my patches", n) for n in ("colours.deh", "weapons.bex")]
        for path in maps:
            write(path, pwad("KWMAP", os.path.basename(path).encode()))
        for path in patches:
            write(path, dehacked(os.path.basename(path)))
        gone = os.path.join(games, "my maps", "moved away.wad")
        settings = dict(params="-skill 4 -warp 1", exe=stored(PORTS["dsda-doom"]), iwad=stored(FREEDOOM2),
                        pwads=[stored(p) for p in (maps[0], gone, maps[1], maps[2])],
                        patches=[stored(p) for p in patches])
        write(self.prog_file("doom2.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Freedoom: Phase 2 with a few megawads", "doom2.cfg")]))
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "window.png"))
        self.assertEqual(dark_rows(main, 0), [True, False, True, True])
        self.assertEqual(dark_rows(main, 1), [True, True])

        # Away in another window (the Info box) while a file manager moves a patch.
        program.key("alt+i")
        box = program.wait_dialog("Kestrune Wadbrook v2.7.0")
        os.remove(patches[1])
        DESKTOP.key(box, "Return")
        program.wait_gone(box)
        DESKTOP.key(main, "Tab")
        time.sleep(0.5)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "missing-after-return.png"))
        self.assertEqual(dark_rows(main, 1), [True, False])
        self.close(program)
        self.assertProject(self.prog_file("doom2.cfg"), **settings)

class ScaledWindowAndLongPaths(Case):
    # Catches a window that does not scale with the screen (Qt's scale factor stands for 192 dpi),
    # that no longer fits a 1280 x 1024 screen doubled, or a close that cuts long entries short.
    def test_96_and_192_dpi_with_long_paths(self):
        deep = os.path.join(self.files, "a rather long folder name for the megawads of 2024", "and deeper still")
        settings = dict(params="-warp 1 1 -skill 4 -config " + os.path.join(deep, "very-long-config-name.cfg"),
                        exe=stored(os.path.join(deep, "ports", "chocolate-doom")),
                        iwad=stored(os.path.join(deep, "iwads", "freedoom2.wad")),
                        patches=[stored(os.path.join(deep, "patches", n)) for n in ("x.deh", "y.bex")],
                        pwads=[stored(os.path.join(deep, "maps", f"map{i:02}.wad")) for i in range(1, 13)])
        write(self.prog_file("long.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("A project whose name is long enough to fill the heading", "long.cfg")]))
        sizes = {}
        for scale, shot in (("1", "main-window-long-paths.png"), ("2", "main-window-192dpi.png")):
            with self.subTest(scale=scale):
                program = self.start({"QT_SCALE_FACTOR": scale})
                main = program.wait_main()
                program.assert_no_dialog(0.3)
                x, y, width, height = DESKTOP.geometry(main)
                sizes[scale] = (width, height)
                self.assertTrue(x >= 0 and y >= 0 and x + width <= 1280 and y + height <= 1024)
                DESKTOP.screenshot(main, os.path.join(ARTIFACTS, shot))
                self.close(program)
                self.assertProject(self.prog_file("long.cfg"), **settings)
        self.assertEqual(sizes["1"][0], 483)
        self.assertEqual(sizes["2"], (2 * sizes["1"][0], 2 * sizes["1"][1]))


def focused(reading):
    """The roles and names of the objects that say they have the focus."""
    return [(obj["role"], obj["name"]) for obj in reading if "focused" in obj["states"]]


def row_inks(path, reading, list_name):
    """For each entry of the list in a screenshot of the window, the lightness of its text: of the
    pixel furthest from the row's background, taken at the row's right end."""
    width, _, rgb = DESKTOP.image_pixels(path)
    lightness = lambda i: (max(rgb[i:i + 3]) + min(rgb[i:i + 3])) // 2
    inks = []
    for entry in entries(reading, list_name):
        left, top, row_width, row_height = entry["place"]
        background = lightness(((top + row_height // 2) * width + left + row_width - 24) * 3)
        furthest = background
        for y in range(top + 1, top + row_height - 1):
            for x in range(left + 2, left + row_width - 24):
                value = lightness((y * width + x) * 3)
                if abs(value - background) > abs(furthest - background):
                    furthest = value
        inks.append(furthest)
    return inks


class ScreenReader(Case):
    # Catches lists and fields that a screen reader can't tell apart (both fields took their frame's
    # caption, the lists had no name), a field that lost its description, a missing file's entry
    # that says nothing of it, Play without the command line it starts as its description, a
    # heading read as plain text, and an entry that keeps the focused state once the focus has left
    # its list. Read through at-spi as a screen reader reads it.
    def test_the_lists_fields_and_a_missing_entry_by_their_names(self):
        here = self.game_file("maps/here.wad", pwad("KWHERE", b"here"))
        gone = os.path.join(self.files, "maps", "gone.wad")
        patch = self.game_file("patches/colours.deh", dehacked("colours"))
        settings = dict(exe=stored(CHOCOLATE_DOOM), iwad=stored(FREEDOOM2), pwads=[stored(here), stored(gone)],
                        patches=[stored(patch)])
        write(self.prog_file("doom2.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Freedoom with two maps", "doom2.cfg")]))
        program = Program(DESKTOP, PROGRAM, self.prog_dir, self.prog_dir, self.home)
        # At the start, then with the focus tabbed into the PWAD list, then on to its Add button.
        start, in_list, past_list = program.read_tree([{}, {"keys": ["Tab"] * 8}, {"keys": ["Tab"]}])

        self.assertEqual(found(start, "heading")["name"], "Freedoom with two maps")
        for name in LISTS:
            found(start, "list", name)
        self.assertEqual(found(start, "text", "ZDoom executable")["description"], "ZDoom Executable")
        self.assertEqual(found(start, "text", "IWAD")["description"], "Your IWAD")
        pwads = entries(start, "Custom PWADs")
        self.assertEqual([(e["name"], e["description"]) for e in pwads],
                         [(stored(here), ""), (stored(gone), "File not found")])
        self.assertEqual([e["description"] for e in entries(start, "DeHackEd Patch")], [""])
        self.assertEqual(found(start, "menu item", "Play")["description"],
                         f"{CHOCOLATE_DOOM} -iwad {FREEDOOM2} -file '{here}' '{gone}' -deh '{patch}'")
        self.assertEqual(focused(start), [("combo box", "Freedoom with two maps")])

        self.assertIn(("list item", stored(here)), focused(in_list))
        self.assertEqual(focused(past_list), [("push button", "1 Add")])
        self.assertProject(self.prog_file("doom2.cfg"), **settings)


class FocusYouCanSee(Case):
    def region(self, main, control):
        width, _, rgb = DESKTOP.pixels(main)
        left, top, w, h = place(control)
        return [rgb[((top + y) * width + left) * 3:((top + y) * width + left + w) * 3] for y in range(h)]

    # Catches focus a keyboard user can't see: none on the project list as the window starts, the
    # menu bar's item walked with Alt and the arrows drawn like the others, and no focus frame on an
    # empty list. Leaves screenshots of the walked menu bar and of the empty list with the focus.
    def test_at_the_start_in_the_menu_bar_and_on_an_empty_list(self):
        program = self.start()
        main = program.wait_main()
        program.assert_no_dialog(0.3)
        unfocused_list = self.region(main, ("list", "Custom PWADs"))
        DESKTOP.xdotool("windowfocus", "--sync", str(main))
        time.sleep(0.5)
        combo_at_start = self.region(main, COMBO1)
        menu_item = ("menu item", "Save to Batch")
        item_before = self.region(main, menu_item)

        press(program, "alt", "Right")
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "menu-bar-walked.png"))
        self.assertNotEqual(self.region(main, menu_item), item_before, "Save to Batch highlighted")
        press(program, "Escape")
        self.assertEqual(self.region(main, COMBO1), combo_at_start, "the focus back on the project list")

        press(program, *["Tab"] * 8)
        DESKTOP.screenshot(main, os.path.join(ARTIFACTS, "empty-list-focused.png"))
        self.assertNotEqual(self.region(main, ("list", "Custom PWADs")), unfocused_list, "the list's focus frame")
        self.assertNotEqual(self.region(main, COMBO1), combo_at_start, "the project list without the focus")
        self.close(program)


class PlaysMenuFromTheKeyboard(Case):
    # Catches Play's menu out of the keyboard's reach, opened elsewhere than below Play or with no
    # entry current, and a Copy Command Line whose line the X clipboard does not serve: Shift+F10
    # on Play walked to with Alt (Fusion), and F10 from the PWAD list under Adwaita, which walks no
    # menu bar with Alt; then Return on the first entry, and the clipboard read by xclip through
    # the X server. Leaves the screenshot of the menu opened from the keyboard.
    def test_shift_f10_on_play_and_f10_from_a_list_then_copy(self):
        port = self.game_file("ports/chocolate-doom", "#!/bin/sh\nexit 0\n")
        os.chmod(port, 0o755)
        settings = dict(exe=stored(port), iwad=stored(FREEDOOM2))
        write(self.prog_file("keys.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Keys", "keys.cfg")]))
        left, top, _, height = place(("menu item", "Play"))
        for style, keys in (("Fusion", ("alt", "shift+F10")), ("Adwaita", ("Tab",) * 8 + ("F10",))):
            with self.subTest(style):
                program = self.start({"QT_STYLE_OVERRIDE": style})
                main = program.wait_main()
                program.assert_no_dialog(0.3)
                press(program, *keys)
                menu = program.wait_popup()
                time.sleep(0.3)
                x, y, _, _ = DESKTOP.geometry(main)
                if style == "Fusion":
                    self.assertEqual(DESKTOP.geometry(menu)[:2], (x + left, y + top + height), "below Play")
                    self.menu_screenshot(program, "play-menu-from-the-keyboard.png")
                DESKTOP.press("Return")
                program.wait_gone(menu)
                self.assertEqual(DESKTOP.run("xclip", "-o", "-selection", "clipboard"), f"'{port}' -iwad {FREEDOOM2}")
                self.close(program)
                self.assertProject(self.prog_file("keys.cfg"), **settings)


class OtherFontsAndStyles(Case):
    # Catches a missing PWAD that looks like a present one, or a window whose text does not fit,
    # in Noto Sans (KDE's font and many distributions') and under the Adwaita-Dark style (whose
    # unfocused lists drew every entry in the grey of a missing one). Leaves both screenshots.
    def test_noto_sans_and_adwaita_dark_with_a_missing_pwad(self):
        maps = [self.game_file(f"maps/{n}.wad", pwad("KWMAP", n.encode())) for n in ("eviternity", "sunlust")]
        gone = os.path.join(self.files, "maps", "moved away.wad")
        settings = dict(exe=stored(CHOCOLATE_DOOM), iwad=stored(FREEDOOM2),
                        pwads=[stored(maps[0]), stored(gone), stored(maps[1])])
        write(self.prog_file("doom2.cfg"), project(**settings))
        write(self.prog_file("launch.ini"), registry(0, [("Freedoom: Phase 2 with a few megawads", "doom2.cfg")]))
        noto = os.path.join(self.root, "noto.conf")
        write(noto, FONT_PREFERRED.format(family="Noto Sans"))
        looks = (("window-noto-sans.png", {"FONTCONFIG_FILE": noto}),
                 ("window-adwaita-dark.png", {"QT_STYLE_OVERRIDE": "Adwaita-Dark"}))
        for shot, env in looks:
            with self.subTest(shot):
                path = os.path.join(ARTIFACTS, shot)
                program = Program(DESKTOP, PROGRAM, self.prog_dir, self.prog_dir, self.home)
                reading = program.read_tree([{"shot": path}], extra_env=env)[0]
                self.assertEqual([e["description"] for e in entries(reading, "Custom PWADs")],
                                 ["", "File not found", ""])
                present, missing, other = row_inks(path, reading, "Custom PWADs")
                self.assertLess(abs(present - other), 30)
                self.assertGreaterEqual(abs(missing - present), 30, "the missing PWAD's colour")
                self.assertProject(self.prog_file("doom2.cfg"), **settings)


class TallerThanTheScreen(Case):
    # Catches a window taller than the screen whose top edge, where the title bar is, lies above the
    # screen: doubled (QT_SCREEN_SCALE_FACTORS=2) on a 1366 x 768 screen.
    def test_the_window_starts_at_the_top_edge(self):
        server = XServer(1366, 768)
        self.addCleanup(server.stop)
        desktop = Desktop(server.display)
        program = Program(desktop, PROGRAM, self.prog_dir, self.prog_dir, self.home,
                          {"QT_SCREEN_SCALE_FACTORS": "2"})
        self.programs.append(program)
        program.start()
        main = program.wait_main()
        x, y, width, height = desktop.geometry(main)
        desktop.screenshot(None, os.path.join(ARTIFACTS, "taller-than-the-screen.png"))
        self.assertGreater(height, 768)
        self.assertEqual(y, 0)
        self.assertGreaterEqual(x, 0)
        self.assertLessEqual(x + width, 1366)
        desktop.key(main, "alt+x")
        self.assertEqual(program.wait_exit(), 0)


GROUP = None


def load_tests(loader, tests, pattern):
    """The cases of the group asked for on the command line, or every case."""
    if GROUP is None:
        return tests
    chosen = unittest.TestSuite()
    for _, value in sorted(globals().items()):
        if isinstance(value, type) and issubclass(value, unittest.TestCase) and value.__module__ == __name__:
            if getattr(value, "GROUP", "window") == GROUP:
                chosen.addTests(loader.loadTestsFromTestCase(value))
    return chosen


def main():
    global PROGRAM, ARTIFACTS, GROUP
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--group", help="run only the cases of this group (the classes' GROUP)")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    ARTIFACTS = os.path.abspath(args.artifacts)
    GROUP = args.group
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
