"""Reads the program's accessibility tree through at-spi, as a screen reader reads it. Run inside a
session bus of its own, by Debian's python3 (where python3-pyatspi is):

    dbus-run-session -- /usr/bin/python3 accessible_tree.py --out tree.json [--steps JSON] -- PROGRAM

It starts PROGRAM in the current folder with the environment it was given (which should hold
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), waits for its window in the tree, and then for each step
gives the window the focus, presses the step's keys with xdotool, keeps a screenshot when the step
names one, and reads the whole tree of the program. It writes the readings as JSON (a list with
one reading per step: each a list of the objects in tree order, with their depth, role, name,
description, states and place inside the window), then ends the program with SIGTERM, which closes
it as Exit does."""

import argparse
import json
import subprocess
import sys
import time

import pyatspi

STATES = {pyatspi.STATE_FOCUSED: "focused", pyatspi.STATE_SELECTED: "selected",
          pyatspi.STATE_FOCUSABLE: "focusable", pyatspi.STATE_SHOWING: "showing"}


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def frame_of(pid, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        app = application_of(pid)
        if app is not None:
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.getRole() == pyatspi.ROLE_FRAME:
                    return child
        time.sleep(0.1)
    raise RuntimeError("the program's window never appeared in the accessibility tree")


def extents(obj):
    try:
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        return None


def read(frame):
    origin = extents(frame)
    objects = []

    def visit(obj, depth):
        place = extents(obj)
        if place is not None and origin is not None:
            place = [place[0] - origin[0], place[1] - origin[1], place[2], place[3]]
        states = obj.getState()
        objects.append({"depth": depth, "role": obj.getRoleName(), "name": obj.name,
                        "description": obj.description, "place": place,
                        "states": sorted(name for state, name in STATES.items() if states.contains(state))})
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if child is not None:
                visit(child, depth + 1)

    visit(frame, 0)
    return objects


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, stdout=subprocess.PIPE, text=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--steps", default='[{}]')
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.program[1:] if args.program[:1] == ["--"] else args.program
    program = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    readings = []
    try:
        frame = frame_of(program.pid)
        window = None
        for step in json.loads(args.steps):
            if window is None:
                found = xdotool("search", "--all", "--onlyvisible", "--pid", str(program.pid), "--name", "").split()
                window = found[0]
            xdotool("windowfocus", "--sync", window)
            if step.get("keys"):
                xdotool("key", "--clearmodifiers", "--delay", "60", *step["keys"])
            time.sleep(step.get("settle", 0.5))
            if step.get("shot"):
                subprocess.run(["import", "-window", window, step["shot"]], check=True)
            readings.append(read(frame))
    finally:
        if program.poll() is None:
            program.terminate()
        program.wait(15)
    with open(args.out, "w") as out:
        json.dump(readings, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
