"""What a user reads, checked against the program and against itself: --help, the README, the
manual page and the settings rules name the same options, files, environment variables and port
versions, and groff finds nothing to warn about in the manual page.

    docs_test.py --program build/test/bin/kestrune-wadbrook --source .
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import unittest

PROGRAM = None
SOURCE = None

# Words of the manual page's file names that stand for a part that varies, as <uid> or <file> do
# in the README.
PLACEHOLDERS = {"uid", "file", "XXXXXX"}


def read(*path):
    with open(os.path.join(SOURCE, *path), encoding="utf-8") as f:
        return f.read()


def manual_sections():
    """The manual page's sections by name, each a list of its lines."""
    sections = {}
    current = None
    for line in read("docs", "kestrune-wadbrook.6").splitlines():
        if line.startswith(".SH "):
            current = sections.setdefault(" ".join(shlex.split(line[4:])), [])
        elif current is not None:
            current.append(line)
    return sections


def plain(line):
    """A macro line's text as man prints it: .B, .I and their alternating forms join their
    arguments; roff escapes for dashes and quotes become the characters."""
    text = line
    if text.startswith("."):
        macro, _, rest = text.partition(" ")
        arguments = shlex.split(rest)
        text = "".join(arguments) if macro in (".BR", ".RB", ".IR", ".RI", ".BI", ".IB") else " ".join(arguments)
    return text.replace("\\-", "-").replace("\\(lq", "\u201c").replace("\\(rq", "\u201d")


def tags(lines):
    """The tag of each .TP entry, as printed."""
    return [plain(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line == ".TP"]


def names_in_tag(tag):
    return [name for name in tag.split(", ") if name and name != "..."]


def pattern_of(name):
    """A file name of the manual page as a pattern over the README's text: placeholders match any
    part of a name (<file>, launch.ini), a folder's trailing slash may be left out."""
    parts = re.split(r"(" + "|".join(sorted(PLACEHOLDERS, key=len, reverse=True)) + r")", name.rstrip("/"))
    regex = "".join(r"[^\s`/]+" if part in PLACEHOLDERS else re.escape(part) for part in parts)
    return re.compile(r"(?<![\w.-])" + regex + r"/?(?![\w-])")


def help_options():
    done = subprocess.run([PROGRAM, "--help"], capture_output=True, timeout=30)
    return set(re.findall(r"^\s+(--[a-z][a-z-]*)\s", done.stdout.decode(), re.MULTILINE))


def user_part_of_readme():
    """The README above "For developers": what a user reads about the program."""
    readme = read("README.md")
    return readme[: readme.index("\n## For developers")]


class Documentation(unittest.TestCase):
    # Catches a manual page that man formats with warnings (a misspelt macro, a broken escape,
    # a line groff can't break).
    def test_groff_has_no_warnings(self):
        page = os.path.join(SOURCE, "docs", "kestrune-wadbrook.6")
        done = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

    # Catches an option added to, or dropped from, the program, the README or the manual page
    # (its synopsis or its OPTIONS) but not the others, and a documented option the program does
    # not answer.
    def test_the_options_are_the_same_everywhere(self):
        options = help_options()
        self.assertEqual(options, {"--help", "--version"})
        readme = set(re.findall(r"kestrune-wadbrook (--[a-z][a-z-]*)", user_part_of_readme()))
        sections = manual_sections()
        synopsis = {word for line in sections["SYNOPSIS"] for word in plain(line).split() if word.startswith("--")}
        listed = {tag for tag in tags(sections["OPTIONS"])}
        self.assertEqual(readme, options, "README")
        self.assertEqual(synopsis, options, "manual page, SYNOPSIS")
        self.assertEqual(listed, options, "manual page, OPTIONS")
        for option in options:
            done = subprocess.run([PROGRAM, option], capture_output=True, timeout=30)
            self.assertEqual(done.returncode, 0, option)
            self.assertTrue(done.stdout.strip(), option)

    # Catches a manual page left at an older version than the program's.
    def test_the_manual_page_has_the_programs_version(self):
        version = subprocess.run([PROGRAM, "--version"], capture_output=True, timeout=30).stdout.decode().strip()
        number = version.split()[-1]
        page = read("docs", "kestrune-wadbrook.6")
        header = shlex.split(page.splitlines()[0])
        self.assertEqual(header[:3], [".TH", "KESTRUNE-WADBROOK", "6"])
        self.assertEqual(header[4], "Kestrune Wadbrook " + number)
        self.assertIn(version, "\n".join(plain(line) for line in manual_sections()["OPTIONS"]))

    # Catches a file in the manual page's FILES that neither the README nor docs/settings.md
    # names (renamed in one of them, or made up), such as the lock or the instance folder, and
    # a manual page that no longer lists the settings files, the response file or the lock.
    def test_the_manual_pages_files_are_named_in_the_readme_or_the_settings_rules(self):
        documented = read("README.md") + read("docs", "settings.md")
        names = [name for tag in tags(manual_sections()["FILES"]) for name in names_in_tag(tag)]
        self.assertLessEqual({"launch.ini", "whatever.rsp", "file.bak", ".kestrune-wadbrook.lock"}, set(names))
        for name in names:
            self.assertRegex(documented, pattern_of(name), name)

    # Catches an environment variable the manual page lists that the README and the settings
    # rules leave out, and one the user's README or the settings rules name that the manual
    # page's ENVIRONMENT leaves out (a new folder variable of the pickers, say).
    def test_the_environment_is_the_same_in_the_manual_page_and_the_readme(self):
        lines = manual_sections()["ENVIRONMENT"]
        variables = {name for tag in tags(lines) for name in names_in_tag(tag)}
        for line in lines:
            if line.startswith((".B ", ".BR ")):
                word = shlex.split(line.partition(" ")[2])[0]
                if re.fullmatch(r"[A-Z][A-Z0-9_]+", word):
                    variables.add(word)
        readme = user_part_of_readme()
        settings = read("docs", "settings.md")
        for variable in variables:
            self.assertRegex(readme + settings, r"\b" + variable + r"\b", variable)
        named = set()
        for text in (readme, settings):
            named |= set(re.findall(r"`\$?([A-Z][A-Z0-9_]+)`", text))
            named |= set(re.findall(r"\$([A-Z][A-Z0-9_]+)", text))
        self.assertEqual(named - variables, set())

    # Catches the ports' versions changed in the README's "Ports" but not in the manual page's
    # PORTS, or the other way round.
    def test_the_ports_and_their_versions_are_the_same(self):
        port = r"(chocolate-doom|crispy-doom|woof-doom|dsda-doom|doomsday) (\d+(?:\.\d+)+)"
        readme = set(re.findall(port, re.sub(r"\s+", " ", read("README.md"))))
        manual = set(re.findall(port, " ".join(plain(line) for line in manual_sections()["PORTS"])))
        self.assertEqual(len(readme), 5, readme)
        self.assertEqual(manual, readme)


def main():
    global PROGRAM, SOURCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    SOURCE = os.path.abspath(args.source)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
