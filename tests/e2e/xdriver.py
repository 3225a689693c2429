"""A private X server and the real program in it, driven the way a user drives it: xdotool keys,
typed text and mouse clicks, windows found by their titles. Nothing here reaches into the program."""

import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

DEFAULT_TIMEOUT = 15.0
MAIN_TITLE = "Kestrune Wadbrook"
# Debian's python3, where python3-pyatspi installs the at-spi bindings.
ATSPI_PYTHON = "/usr/bin/python3"
ACCESSIBLE_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_tree.py")


def _end_with_the_suite():
    """Runs in a child before exec: the child gets SIGTERM when the suite dies (killed at a timeout),
    so no X server or program outlives it."""
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class XServer:
    """Xvfb on a display number it picks itself (-displayfd: no two suites side by side can take
    the same one); -nolisten tcp keeps it local."""

    def __init__(self, width=1280, height=1024, timeout=30.0):
        self.process = None
        self.display = None
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                 "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
                preexec_fn=_end_with_the_suite)
            os.close(write_end)
            write_end = -1
            # The number comes once the server takes connections.
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.stop()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
            self.display = f":{int(number)}"
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None


def _rgb(ppm):
    """A binary PPM's pixels as (width, height, rgb bytes)."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    return int(match.group(1)), int(match.group(2)), ppm[match.end():]


class Desktop:
    """xdotool and friends against one display."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args, check=True, timeout=DEFAULT_TIMEOUT, binary=False):
        done = subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{args!r} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout if binary else done.stdout.decode(errors="replace")

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def visible_windows(self, pid):
        # --all: the window must be the process's; by default any one condition would do, and an
        # empty name matches every window on the display.
        out = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "", check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self.xdotool("getwindowname", str(window), check=False).rstrip("\n")

    def window_type(self, window):
        out = self.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE", check=False)
        match = re.search(r"_NET_WM_WINDOW_TYPE_(\w+)", out)
        return match.group(1) if match else ""

    def icon_sizes(self, window):
        """The sizes of the window's _NET_WM_ICON as (width, height) pairs, in the order it lists them."""
        out = self.run("xprop", "-len", "10000000", "-id", str(window), "_NET_WM_ICON", check=False)
        return [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out)]

    def wm_class(self, window):
        out = self.run("xprop", "-id", str(window), "WM_CLASS", check=False)
        return re.findall(r'"([^"]*)"', out)

    def override_redirect(self, window):
        return "Override Redirect State: yes" in self.run("xwininfo", "-id", str(window), check=False)

    def geometry(self, window):
        out = self.run("xwininfo", "-id", str(window))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def key(self, window, *keys):
        """Focuses the window (there is no window manager to give it back after a dialog), then presses."""
        self.xdotool("windowfocus", "--sync", str(window), "key", "--clearmodifiers", "--delay", "40", *keys)

    def press(self, *keys):
        """Keys to whatever holds the keyboard now, such as an open drop-down list."""
        self.xdotool("key", "--clearmodifiers", "--delay", "40", *keys)

    def type(self, window, text):
        self.xdotool("windowfocus", "--sync", str(window), "type", "--clearmodifiers", "--delay", "4", "--", text)

    def click(self, window, x, y):
        left, top, _, _ = self.geometry(window)
        self.xdotool("mousemove", "--sync", str(left + x), str(top + y), "click", "1")

    def park_mouse(self):
        # In a corner no window covers, so that no tooltip opens under it.
        self.xdotool("mousemove", "0", "0")

    def screenshot(self, window, path):
        self.run("import", "-window", "root" if window is None else str(window), path)

    def pixels(self, window):
        """The window's pixels as (width, height, rgb bytes)."""
        return _rgb(self.run("import", "-window", str(window), "-depth", "8", "ppm:-", binary=True))

    def image_pixels(self, path):
        """A screenshot's pixels as (width, height, rgb bytes)."""
        return _rgb(self.run("convert", path, "-depth", "8", "ppm:-", binary=True))

    def icon_colours(self, window):
        """How many strongly red and strongly blue pixels the top left corner of a message box shows,
        where its icon stands: the critical icon is red, the question icon blue, and without an icon
        the corner is plain. The row of buttons (a blue default frame, coloured button icons) along
        the bottom is left out."""
        width, height, rgb = self.pixels(window)
        red = blue = 0
        for i in range(0, max(0, height - 40) * width * 3, 3):
            if (i // 3) % width >= 64:
                continue
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if r > 170 and g < 90 and b < 90:
                red += 1
            elif b > 150 and r < 110 and b - g > 40:
                blue += 1
        return red, blue


class Program:
    """The built program copied into a fresh folder of its own, started as a user starts it."""

    def __init__(self, desktop, built, program_dir, work_dir, home, extra_env=None):
        self.desktop = desktop
        self.program_dir = program_dir
        os.makedirs(program_dir, exist_ok=True)
        self.path = os.path.join(program_dir, "kestrune-wadbrook")
        # A second start in the same folder runs the copy already there (one that runs can't be replaced).
        if not os.path.exists(self.path):
            shutil.copy2(built, self.path)
        self.work_dir = work_dir
        self.home = home
        self.extra_env = extra_env or {}
        self.process = None
        self.main = None
        self.log = os.path.join(os.path.dirname(program_dir.rstrip("/")), "program.log")

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "SDL_", "XDG_")) and k not in ("DISPLAY", "HOME", "WAYLAND_DISPLAY")}
        runtime = os.path.join(self.home, ".runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(DISPLAY=self.desktop.display, HOME=self.home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), QT_QPA_PLATFORM="xcb",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8", SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        env.update(self.extra_env)
        return env

    def start(self, closed=(), output=None):
        """Starts the program with its output in the log, or on the descriptor output; the standard
        descriptors in closed are closed before it runs."""
        self.desktop.park_mouse()

        def prepare():
            _end_with_the_suite()
            for fd in closed:
                os.close(fd)

        with open(self.log, "ab") as log:
            self.process = subprocess.Popen([self.path], cwd=self.work_dir, env=self.environment(),
                                            stdin=subprocess.DEVNULL, stdout=output or log, stderr=output or log,
                                            preexec_fn=prepare)
        return self

    def read_tree(self, steps=({},), extra_env=None, timeout=60):
        """Runs the program as a screen reader's user does, in a session bus of its own with Qt's
        accessibility on, and reads its accessibility tree after each step (keys pressed, a
        screenshot kept: see accessible_tree.py); the program is closed as Exit closes it at the
        end. One reading per step: a list of objects with depth, role, name, description, states
        and place inside the window."""
        self.desktop.park_mouse()
        env = {k: v for k, v in self.environment().items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(extra_env or {}))
        out = os.path.join(os.path.dirname(self.program_dir.rstrip("/")), "accessible-tree.json")
        with open(self.log, "ab") as log:
            subprocess.run(["dbus-run-session", "--", ATSPI_PYTHON, ACCESSIBLE_TREE, "--out", out,
                            "--steps", json.dumps(list(steps)), "--", self.path],
                           cwd=self.work_dir, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                           timeout=timeout, check=True, preexec_fn=_end_with_the_suite)
        with open(out) as f:
            return json.load(f)

    def windows(self):
        """Visible windows of the program as (id, title, type): type NORMAL for the main window,
        DIALOG for message boxes, input boxes and file dialogs."""
        return [(w, self.desktop.title(w), self.desktop.window_type(w))
                for w in self.desktop.visible_windows(self.process.pid)]

    def wait_for(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended (exit {self.process.returncode}) while waiting for {what}")
            found = predicate()
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; windows: {self.windows()!r}")
            time.sleep(0.05)

    def wait_main(self, timeout=DEFAULT_TIMEOUT):
        def find():
            for window, title, kind in self.windows():
                if kind == "NORMAL" and title == MAIN_TITLE:
                    return window
            return None
        self.main = self.wait_for(find, "the main window", timeout)
        return self.main

    def wait_popup(self, timeout=DEFAULT_TIMEOUT):
        """A visible window the window manager never sees (override-redirect), such as an open
        drop-down list; the mouse is parked, so it is no tooltip."""
        def find():
            for window in self.desktop.visible_windows(self.process.pid):
                if window != self.main and self.desktop.override_redirect(window):
                    return window
            return None
        return self.wait_for(find, "a drop-down list to open", timeout)

    def dialogs(self):
        return [(w, t) for w, t, kind in self.windows() if kind == "DIALOG"]

    def wait_dialog(self, title, timeout=DEFAULT_TIMEOUT, exclude=()):
        """The visible dialog whose title is exactly this text."""
        def find():
            for window, shown in self.dialogs():
                if shown == title and window not in exclude:
                    return window
            return None
        return self.wait_for(find, f"a dialog titled {title!r}", timeout)

    def wait_gone(self, window, timeout=DEFAULT_TIMEOUT):
        self.wait_for(lambda: window not in self.desktop.visible_windows(self.process.pid),
                      f"window {window} to close", timeout)

    def assert_no_dialog(self, settle=0.8):
        """Waits a moment and fails if any dialog opened meanwhile."""
        time.sleep(settle)
        shown = self.dialogs()
        if shown:
            raise AssertionError(f"unexpected dialog(s): {shown!r}")

    def key(self, *keys):
        self.desktop.key(self.main, *keys)

    def type(self, text):
        self.desktop.type(self.main, text)

    def answer_file_dialog(self, title, path, exclude=()):
        """Types a full path into the name box of the file dialog with this title and presses Return."""
        dialog = self.wait_dialog(title, exclude=exclude)
        self.desktop.key(dialog, "ctrl+a")
        self.desktop.type(dialog, path)
        self.desktop.key(dialog, "Return")
        self.wait_gone(dialog)
        return dialog

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end; windows: {self.windows()!r}")

    def runtime_dir(self):
        return self.environment()["XDG_RUNTIME_DIR"]

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def new_case_dir(root, name):
    # A space in the folder names: the response-file argument is passed unquoted.
    return tempfile.mkdtemp(prefix=name + " ", dir=root)
