"""The bytes of the program's settings files, written out in full so that the suite checks what lands
on disk, and the small game files (a PWAD, patches, a port wrapper) that the cases hand to the port."""

import os
import re
import shlex
import struct

VERSION_LINE = "Version  2. 7. 0"
# The built-in project, current and selected.
FIRST_RUN_REGISTRY = b" 0 \r\n 1 \r\nZDoom/Ultimate Doom\r\ndoom.cfg\r\n"
FREEDOOM2 = "/usr/share/games/doom/freedoom2.wad"
FREEDOOM1 = "/usr/share/games/doom/freedoom1.wad"
CHOCOLATE_DOOM = "/usr/games/chocolate-doom"


def crlf(*lines):
    return b"".join(line.encode() + b"\r\n" for line in lines)


def padded(number):
    return f"{number} " if number < 0 else f" {number} "


def registry(selected, projects):
    """launch.ini for projects given as (name, file name) pairs."""
    lines = [padded(selected), padded(len(projects))]
    for name, file_name in projects:
        lines += [name, file_name]
    return crlf(*lines)


def stored(path):
    return f'"{path}"'


def project_lines(params="", exe="", iwad="", patches=(), pwads=(), modified="2026-01-01 12:00:00",
                  version=VERSION_LINE):
    return [";Last modified " + modified, version,
            ";The way the comments are arranged show EXACTLY",
            ";how the entries must be in order for Kestrune Wadbrook",
            ";to read them correctly.",
            ";Additional Parameters", params,
            ";Doom executable", exe,
            ";Current IWAD", iwad,
            ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)",
            *patches, "end",
            ";Other PWads",
            ";This list can be as long as one wants.",
            *pwads]


def project(**settings):
    return crlf(*project_lines(**settings))


MODIFIED_LINE = re.compile(rb";Last modified \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r\n")


def split_project(data):
    """(first line, the rest): the first line carries the time of the save."""
    end = data.find(b"\r\n") + 2
    return data[:end], data[end:]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def pwad(lump_name, body):
    """A PWAD with one lump that changes nothing in the game."""
    header = struct.pack("<4sii", b"PWAD", 1, 12 + len(body))
    directory = struct.pack("<ii8s", 12, len(body), lump_name.encode())
    return header + body + directory


def short_demo(tics):
    """A Doom 2 demo of MAP01 in which the player stands still for the given tics: a port that plays
    it (-playdemo) ends within a second or two."""
    header = bytes([109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0])
    return header + bytes(4 * tics) + b"\x80"


def dehacked(text):
    return ("Patch File for DeHackEd v3.0\n\nDoom version = 19\nPatch format = 6\n\n"
            f"[STRINGS]\nE1TEXT = {text}\n").encode()


PORTS = {"chocolate-doom": CHOCOLATE_DOOM, "crispy-doom": "/usr/games/crispy-doom", "woof": "/usr/games/woof",
         "dsda-doom": "/usr/games/dsda-doom"}
# No port run may outlast this (seconds); a timed demo of DEMO1 takes a few.
PORT_LIMIT = 60


def port_wrapper(path, record_dir, port=CHOCOLATE_DOOM):
    """A port that keeps what it was given (its arguments, its working directory, a copy of the
    response file as it found it) and everything it printed, then hands over to the real port. The
    port runs off the X display: its end-of-timedemo message box would otherwise wait for a click.
    It is killed when it runs longer than PORT_LIMIT, so that no run can hang the suite."""
    out = shlex.quote(record_dir)
    script = f"""#!/bin/sh
echo $$ > {out}/port.pid
pwd > {out}/port.cwd
printf '%s\\n' "$@" > {out}/port.args
for arg in "$@"; do
  case $arg in @*) cp -- "${{arg#@}}" {out}/port.rsp ;; esac
done
timeout -k 5 {PORT_LIMIT} env -u DISPLAY {shlex.quote(port)} "$@" > {out}/port.out 2>&1
echo $? > {out}/port.rc
"""
    write(path, script)
    os.chmod(path, 0o755)
    return path


def sleeping_port(path, record_dir, seconds):
    """A port that waits before it reads its response file, as a slow port does: it keeps its process
    id, then, after the wait, a copy of the response file and a last line saying it got that far."""
    out = shlex.quote(record_dir)
    script = f"""#!/bin/sh
echo $$ > {out}/port.pid
sleep {seconds}
for arg in "$@"; do
  case $arg in @*) cp -- "${{arg#@}}" {out}/port.rsp ;; esac
done
echo read > {out}/port.rc
"""
    write(path, script)
    os.chmod(path, 0o755)
    return path


def lump(wad_path, name):
    """The bytes of one lump of a WAD file."""
    data = read(wad_path)
    _, count, offset = struct.unpack("<4sii", data[:12])
    for i in range(count):
        start, size, lump_name = struct.unpack("<ii8s", data[offset + 16 * i:offset + 16 * (i + 1)])
        if lump_name.rstrip(b"\0").decode() == name:
            return data[start:start + size]
    raise KeyError(f"{name} is not in {wad_path}")


# How the ports report a file they take: " adding" or (crispy-doom) " merging" for a WAD,
# " loading" or "Loading DEH file" for a patch, each followed by the path.
LOAD_LINE = re.compile(r"^\s*(?:adding|merging|loading|Loading DEH file) (.+?)(?: !)?\s*$")


def loaded_files(output, files):
    """Which of the files the port's own output reports as taken, in the order given."""
    taken = {m.group(1) for m in map(LOAD_LINE.match, output.splitlines()) if m}
    return [f for f in files if f in taken]


def loaded_in_order(output, files):
    """The files the port's own output reports as taken, in the order it reports them."""
    order = []
    for m in map(LOAD_LINE.match, output.splitlines()):
        if m and m.group(1) in files and m.group(1) not in order:
            order.append(m.group(1))
    return order
