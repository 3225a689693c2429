#!/usr/bin/env python3
"""A stand-in for `flatpak run`, for the tests: it runs the app's command in a bubblewrap sandbox that,
like flatpak's, sees no host folder it was not granted, so that a file the program forgot to grant is
a missing file for the port. Put on PATH as "flatpak".

    flatpak run [--branch=B] [--arch=A] [--command=C] [--filesystem=WHAT[:ro]]... APP [ARGUMENT]...

What it shares as flatpak 1.16 was seen to (Debian 12's backport, with an app of a runtime made for the
look): the app's "files" at /app, here the host's /usr/games, so that a Debian port is the app's own
program on its PATH (/app/bin:/usr/bin); a /usr, here the host's own read-only with /usr/share/games
hidden, since a runtime has no game data; the app's data folder ~/.var/app/APP (XDG_DATA_HOME,
XDG_CONFIG_HOME and XDG_CACHE_HOME there), an otherwise empty home, its own /tmp, no network, no
display. --filesystem grants a path read-only (":ro") where it is, "host-os" the host's /usr, /bin,
/lib... under /run/host and "host-etc" its /etc as /run/host/etc; a path under /usr, /etc or another
folder flatpak keeps for itself is not shared, with flatpak's warning; a ':' ends the path, and a '\\'
keeps the byte after it; a grant without ":ro" is for writing too. Grants the program must never
ask for (home, a folder that holds it, the whole host) end the stand-in with status 97 and a line
on standard error, so that a test sees them.

The app must be installed: an export of its name in ~/.local/share/flatpak/exports/bin or
/var/lib/flatpak/exports/bin. For the tests: KW_STAND_IN_REFUSE names a grant (as given, such as
"host-os:ro") to leave out, as a user's override would; KW_STAND_IN_RECORDS a folder where the
stand-in leaves its arguments ("flatpak.args", one a line), its process id ("port.pid") and, once the
sandbox has ended, its exit status ("port.rc"); KW_STAND_IN_LIMIT the seconds after which the
sandbox is killed.
"""

import os
import subprocess
import sys

RESERVED = ("/usr", "/etc", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/app", "/proc", "/dev", "/run/host",
            "/run/flatpak")
HOST_OS = ("/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64")
REFUSED = 97


def fail(message, status=1):
    print(message, file=sys.stderr)
    sys.exit(status)


def split_filesystem(value):
    """(path, mode) as flatpak reads --filesystem: up to the first ':' not after a '\\'."""
    path = []
    i = 0
    while i < len(value) and value[i] != ":":
        if value[i] == "\\" and i + 1 < len(value):
            i += 1
        path.append(value[i])
        i += 1
    suffix = value[i + 1:] if i < len(value) else ""
    if suffix not in ("", "ro", "rw", "create"):
        print(f"F: Unexpected filesystem suffix {suffix}, ignoring", file=sys.stderr)
        suffix = ""
    return "".join(path), suffix or "rw"


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def installed(app):
    home = os.environ.get("HOME", "")
    return any(os.path.exists(os.path.join(folder, app)) for folder in
               (os.path.join(home, ".local/share/flatpak/exports/bin"), "/var/lib/flatpak/exports/bin"))


def host_os():
    binds = ["--ro-bind", "/usr", "/run/host/usr"]
    for folder in HOST_OS[1:]:
        if os.path.islink(folder):
            binds += ["--symlink", os.readlink(folder), "/run/host" + folder]
        elif os.path.isdir(folder):
            binds += ["--ro-bind", folder, "/run/host" + folder]
    return binds


def grant(value):
    """The bwrap arguments that share what --filesystem=value names."""
    path, mode = split_filesystem(value)
    if path in ("home", "~", "host") or path.startswith("~"):
        fail(f"stand-in flatpak: {value} grants the home folder or more", REFUSED)
    if path == "host-os":
        return host_os()
    if path == "host-etc":
        return ["--ro-bind", "/etc", "/run/host/etc"]
    if not path.startswith("/"):
        fail(f"stand-in flatpak: {value} is not a grant the stand-in knows")
    home = os.environ.get("HOME", "")
    if home and under(home, os.path.normpath(path)):
        fail(f"stand-in flatpak: {value} grants the home folder or more", REFUSED)
    for folder in RESERVED:
        if under(path, folder) or path == "/":
            print(f'F: Not sharing "{path}" with sandbox: Path "{folder}" is reserved by Flatpak', file=sys.stderr)
            return []
    if not os.path.exists(path):
        return []
    return ["--ro-bind" if mode == "ro" else "--bind", path, path]


def main(argv):
    if len(argv) < 2 or argv[0] != "run":
        fail("usage: flatpak run [OPTION...] APP [ARGUMENT...]")
    records = os.environ.get("KW_STAND_IN_RECORDS")
    if records:
        with open(os.path.join(records, "flatpak.args"), "w") as f:
            f.write("".join(word + "\n" for word in argv))
        with open(os.path.join(records, "port.pid"), "w") as f:
            f.write(f"{os.getpid()}\n")
    options = {"--branch": "stable", "--arch": "x86_64", "--command": None}
    grants = []
    words = argv[1:]
    while words and words[0].startswith("-"):
        name, _, value = words.pop(0).partition("=")
        if name == "--filesystem":
            if value != os.environ.get("KW_STAND_IN_REFUSE"):
                grants += grant(value)
        elif name in options:
            options[name] = value
        else:
            fail(f"stand-in flatpak: unknown option {name}")
    if not words:
        fail("usage: flatpak run [OPTION...] APP [ARGUMENT...]")
    app, arguments = words[0], words[1:]
    if not installed(app):
        fail(f"error: app/{app}/{options['--arch']}/{options['--branch']} not installed")
    if not options["--command"]:
        fail(f"stand-in flatpak: {app} has no metadata here: give --command")

    home = os.environ.get("HOME", "/")
    data = os.path.join(home, ".var/app", app)
    for folder in ("data", "config", "cache"):
        os.makedirs(os.path.join(data, folder), exist_ok=True)
    sandbox = ["bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/usr", "/usr", "--tmpfs", "/usr/share/games"]
    for folder in HOST_OS[1:]:
        if os.path.islink(folder):
            sandbox += ["--symlink", os.readlink(folder), folder]
        elif os.path.isdir(folder):
            sandbox += ["--ro-bind", folder, folder]
    sandbox += ["--ro-bind", "/usr/games", "/app/bin", "--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp",
                "--dir", home, "--bind", data, data]
    sandbox += grants
    sandbox += ["--setenv", "PATH", "/app/bin:/usr/bin", "--setenv", "XDG_DATA_HOME", data + "/data",
                "--setenv", "XDG_CONFIG_HOME", data + "/config", "--setenv", "XDG_CACHE_HOME", data + "/cache",
                "--unsetenv", "DISPLAY", "--unsetenv", "WAYLAND_DISPLAY", "--", options["--command"], *arguments]
    limit = os.environ.get("KW_STAND_IN_LIMIT")
    try:
        status = subprocess.run(sandbox, timeout=float(limit) if limit else None, check=False).returncode
    except subprocess.TimeoutExpired:
        status = 124
    if records:
        with open(os.path.join(records, "port.rc"), "w") as f:
            f.write(f"{status}\n")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
