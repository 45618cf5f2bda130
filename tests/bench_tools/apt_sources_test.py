#!/usr/bin/env python3
"""What bench/tools/apt_sources.py prints, on apt's own answers: fake apt-cache and apt-get
commands, alone on the path, print what apt 2.6 prints for each layout (`apt-cache policy
libfftw3-dev`, `apt-cache show --no-all-versions libfftw3-dev`, `apt-get indextargets
--no-release-info` and its warnings), and the sources files apt names in them are written into a
folder of the test's own: the machine's apt is neither asked nor read. Each row is a layout apt
reads otherwise than a reading of the files by name would: the same archive configured twice,
with and without its key; file:/// and mirror+file:/// entries (apt writes them file:/ and
mirror+file:/) with their deb-src already present, one of them trusted=yes; a cdrom beside a
network mirror, and a cdrom alone (apt writes a label without "/" or ":" bare, without brackets);
one version string in two archives, the pin deciding; a backports deb-src with a newer fftw3, and
a binary rebuilt from an older source; stanzas apt counts past comments and a line of blanks; apt
failing with two error lines; and a closed stdout. Status, stdout and stderr are compared
exactly: apt's warnings among them."""
import os
import shutil
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standard_output  # noqa: E402

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "tools",
                    "apt_sources.py")
# The archive of the layouts: an address apt's fake answers name, never reached (the tool
# fetches nothing; it prints the entry of whatever archive apt names).
DEBIAN = "http://archive.example/debian"
KEY = "/usr/share/keyrings/debian-archive-keyring.gpg"
VERSION = "3.3.10-1"
STATUS = "/var/lib/dpkg/status"
# Two discs' labels: apt 2.6.1 writes a cdrom's label in brackets where it holds a "/" or a ":", as
# Debian's own discs' labels do, and bare otherwise, as a label typed for apt-cdrom may be.
DVD = "Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23"
DISC = "Debian 12 Disk 1"
POLICY = "apt-cache policy libfftw3-dev"
RECORD = "apt-cache show --no-all-versions libfftw3-dev"
TARGETS = "apt-get indextargets --no-release-info"


def description(uri, suite, component):
    """How apt describes an archive's amd64 Packages index (a flat one has no component)."""
    return f"{uri} {suite}/{component} amd64 Packages" if component else f"{uri} {suite} Packages"


def target(uri, suite, component, entry):
    """The record `apt-get indextargets --no-release-info` prints for that index; `uri` as apt
    writes it, without its final "/"; `entry` the file (under the test's folder, "{root}") and
    line or stanza of the entry apt says configures it."""
    meta = f"{component}/binary-amd64/Packages" if component else "Packages"
    base = f"{uri}/dists/{suite}/" if component else f"{uri}/{suite}"
    return textwrap.dedent(f"""\
        MetaKey: {meta}
        ShortDesc: Packages
        Description: {description(uri, suite, component)}
        URI: {base}{meta}
        Optional: no
        Architecture: amd64
        Base-URI: {base}
        """) + (f"Component: {component}\n" if component else "") + textwrap.dedent(f"""\
        Identifier: Packages
        Release: {suite}
        Repo-URI: {uri}/
        Site: {uri}
        Sourcesentry: {{root}}/{entry}
        Target-Of: deb
        """)


def targets(*records):
    return "\n".join(records)


def twice(component, first, second):
    """apt's warnings that the indexes of an archive's component are configured by two entries."""
    return "".join(f"W: Target {kind} ({component}/{index}) is configured multiple times in "
                   f"{{root}}/{first} and {{root}}/{second}\n"
                   for kind, index in (("Packages", "binary-amd64/Packages"),
                                       ("Packages", "binary-all/Packages"),
                                       ("Translations", "i18n/Translation-en")))


def policy(blocks, candidate=VERSION, installed="(none)"):
    """What `apt-cache policy libfftw3-dev` prints for version blocks [(version, priority,
    [(priority, index)], note)], as apt lists them."""
    lines = ["libfftw3-dev:", f"  Installed: {installed}", f"  Candidate: {candidate}",
             "  Version table:"]
    for version, priority, indexes, *note in blocks:
        mark = " ***" if (version == installed and (100, STATUS) in indexes) else "    "
        lines.append(f"{mark} {version} {priority}" + "".join(note))
        lines += [f"       {p:4d} {index}" for p, index in indexes]
    return "\n".join(lines) + "\n"


def record(version=VERSION, source="fftw3"):
    """The candidate's record, as `apt-cache show --no-all-versions` prints it (in part)."""
    return (f"Package: libfftw3-dev\nSource: {source}\nVersion: {version}\nArchitecture: amd64\n"
            "Description: Library for computing Fast Fourier Transforms - development\n\n")


def answers(blocks, records, record_text=None, warnings="", **policy_args):
    """The three answers: (stdout, stderr, status) per command; apt warns of the sources it
    reads in each of them."""
    return {POLICY: (policy(blocks, **policy_args), warnings, 0),
            TARGETS: (targets(*records), warnings, 0),
            RECORD: (record_text or record(policy_args.get("candidate", VERSION)), warnings, 0)}


def deb_src(uri, suite, component, *options, request=f"fftw3={VERSION}"):
    """What the tool prints: the request, then a deb-src stanza."""
    lines = [request, "Types: deb-src", f"URIs: {uri}", f"Suites: {suite}"]
    lines += [f"Components: {component}"] if component else []
    return "\n".join(lines + list(options)) + "\n"


BOOKWORM = description(DEBIAN, "bookworm", "main")
ONE_KEY = {
    "sources.list": f"deb [arch=amd64 lang+=de target-=Contents-deb check-valid-until=no] "
                    f"{DEBIAN} bookworm main\n",
    "sources.list.d/debian.sources": textwrap.dedent(f"""\
        Types: deb
        URIs: {DEBIAN}
        Suites: bookworm bookworm-updates
        Components: main
        Signed-By: {KEY}
        """)}
# The stanza that configures bookworm and bookworm-updates, and a line of bookworm-updates alone
# with another key: apt's warning names both for the index main/binary-amd64, suite unsaid.
OTHER_SUITE = {
    "sources.list.d/debian.sources": textwrap.dedent(f"""\
        Types: deb
        URIs: {DEBIAN}
        Suites: bookworm bookworm-updates
        Components: main
        """),
    "sources.list.d/updates.list": f"deb [signed-by=/etc/apt/keyrings/other.gpg] {DEBIAN}/ "
                                   "bookworm-updates main\n"}
MIRROR = "mirror+file:/etc/apt/mirrors/debian.list"
LOCAL = "file:/srv/mirror/debian"
LOCAL_ENTRY = "deb [trusted=yes] file:///srv/mirror/debian bookworm main\n"
# A stanza apt counts as the third: a paragraph of comments is not one, a line of blanks does
# not end one, a disabled one counts.
COUNTED = textwrap.dedent(f"""\
    # Debian's archive, by the cloud image's mirror list

    Types: deb deb-src
    URIs: mirror+file:///etc/apt/mirrors/debian-security.list
    Suites: bookworm-security
    Components: main
    BLANKS
    Signed-By: /etc/apt/keyrings/wrong-1.gpg

    Types: deb
    Enabled: no
    URIs: {DEBIAN}
    Suites: sid
    Components: main
    Signed-By: /etc/apt/keyrings/wrong-2.gpg

    Types: deb deb-src
    # the mirrors in the list
    URIs: mirror+file:///etc/apt/mirrors/debian.list
    Suites: bookworm
    Components: main
    Architectures: amd64 i386
    Signed-By:
     -----BEGIN PGP PUBLIC KEY BLOCK-----
     .
     mQINBGPL0BUBEADmW5NdOOHwPIJl
     -----END PGP PUBLIC KEY BLOCK-----
    """).replace("BLANKS", "  ")


def cdrom(label):
    """A disc's entry as apt-cdrom writes it, and its URI as apt writes it."""
    return (f"deb cdrom:[{label}]/ bookworm main\n",
            f"cdrom://[{label}]" if set(label) & set("/:") else f"cdrom://{label}")


BACKPORTS = description(DEBIAN, "bookworm-backports", "main")

# (name, {file under the test's folder: text}, apt's answers, status, stdout, stderr).
LAYOUTS = [
    ("the same archive in a one-line entry without its key and in a stanza with it",
     ONE_KEY,
     answers([(VERSION, 500, [(500, BOOKWORM), (100, STATUS)])],
             [target(DEBIAN, "bookworm", "main", "sources.list:1"),
              target(DEBIAN, "bookworm-updates", "main", "sources.list.d/debian.sources:1")],
             warnings=twice("main", "sources.list:1", "sources.list.d/debian.sources:1"),
             installed=VERSION),
     0, deb_src(f"{DEBIAN}/", "bookworm", "main", "Check-Valid-Until: no", f"Signed-By: {KEY}"),
     twice("main", "sources.list:1", "sources.list.d/debian.sources:1")),
    ("an entry apt's warning names for another suite: its key not taken",
     OTHER_SUITE,
     answers([(VERSION, 500, [(500, BOOKWORM)])],
             [target(DEBIAN, "bookworm", "main", "sources.list.d/debian.sources:1"),
              target(DEBIAN, "bookworm-updates", "main", "sources.list.d/debian.sources:1")],
             warnings=twice("main", "sources.list.d/debian.sources:1",
                            "sources.list.d/updates.list:1")),
     0, deb_src(f"{DEBIAN}/", "bookworm", "main"),
     twice("main", "sources.list.d/debian.sources:1", "sources.list.d/updates.list:1")),
    ("file:/// trusted=yes with its deb-src, the only archive: taken as apt writes it, unchecked",
     {"sources.list": LOCAL_ENTRY + "deb-src file:///srv/mirror/debian bookworm main\n"},
     answers([(VERSION, 500, [(500, description(LOCAL, "bookworm", "main"))])],
             [target(LOCAL, "bookworm", "main", "sources.list:1")]),
     0, deb_src(f"{LOCAL}/", "bookworm", "main", "Trusted: yes"),
     "note: {root}/sources.list:1 says trusted=yes for file:/srv/mirror/debian/ bookworm: apt "
     "checks no signature of it, for the source as for the packages (that entry's own choice)\n"),
    ("mirror+file:/// in a deb822 file apt counts past comments and a line of blanks",
     {"sources.list.d/debian.sources": COUNTED},
     answers([(VERSION, 500, [(500, description(MIRROR, "bookworm", "main"))])],
             [target(MIRROR.replace("debian.list", "debian-security.list"), "bookworm-security",
                     "main", "sources.list.d/debian.sources:1"),
              target(MIRROR, "bookworm", "main", "sources.list.d/debian.sources:3")]),
     0, deb_src(f"{MIRROR}/", "bookworm", "main", "Signed-By:",
                " -----BEGIN PGP PUBLIC KEY BLOCK-----", " .", " mQINBGPL0BUBEADmW5NdOOHwPIJl",
                " -----END PGP PUBLIC KEY BLOCK-----"), ""),
    ("Debian's DVD beside a network mirror: the mirror, and a line on the cdrom",
     {"sources.list": cdrom(DVD)[0] + f"deb [signed-by={KEY}] {DEBIAN} bookworm main\n"},
     answers([(VERSION, 500, [(500, description(cdrom(DVD)[1], "bookworm", "main")),
                              (500, BOOKWORM)])],
             [target(cdrom(DVD)[1], "bookworm", "main", "sources.list:1"),
              target(DEBIAN, "bookworm", "main", "sources.list:2")]),
     0, deb_src(f"{DEBIAN}/", "bookworm", "main", f"Signed-By: {KEY}"),
     f"note: passing over {description(cdrom(DVD)[1], 'bookworm', 'main')}, a cdrom or local "
     f"folder, for {BOOKWORM}, which serves libfftw3-dev {VERSION} too\n"),
    ("a cdrom alone, its label bare: refused",
     {"sources.list": cdrom(DISC)[0]},
     answers([(VERSION, 500, [(500, description(cdrom(DISC)[1], "bookworm", "main"))])],
             [target(cdrom(DISC)[1], "bookworm", "main", "sources.list:1")]),
     2, "", f"error: libfftw3-dev {VERSION} comes from a cdrom alone (cdrom://{DISC}/, "
            "{root}/sources.list:1), and no source is fetched from a disc: configure a network "
            "archive that serves it and run apt-get update\n"),
    ("one version string in two archives, the second pinned: apt's candidate is the pinned one",
     {"sources.list": f"deb {DEBIAN} bookworm main\ndeb [signed-by={KEY}] file:/srv/pinned "
                      "stable main\n"},
     answers([(VERSION, 500, [(500, BOOKWORM)]),
              (VERSION, 990, [(990, description("file:/srv/pinned", "stable", "main"))])],
             [target(DEBIAN, "bookworm", "main", "sources.list:1"),
              target("file:/srv/pinned", "stable", "main", "sources.list:2")]),
     0, deb_src("file:/srv/pinned/", "stable", "main", f"Signed-By: {KEY}"), ""),
    ("a backports deb-src with a newer fftw3: the candidate's own version asked for",
     {"sources.list": f"deb {DEBIAN} bookworm main\n"
                      f"deb {DEBIAN} bookworm-backports main\n"
                      f"deb-src {DEBIAN} bookworm-backports main\n"},
     answers([("3.3.10-2~bpo12+1", 100, [(100, BACKPORTS)]),
              (VERSION, 500, [(500, BOOKWORM)], " (phased 50%)")],
             [target(DEBIAN, "bookworm", "main", "sources.list:1"),
              target(DEBIAN, "bookworm-backports", "main", "sources.list:2")]),
     0, deb_src(f"{DEBIAN}/", "bookworm", "main"), ""),
    ("a binary rebuilt from an older source: the source's version asked for",
     {"sources.list": f"deb {DEBIAN} bookworm main\n"},
     answers([(f"{VERSION}+b1", 500, [(500, BOOKWORM)])],
             [target(DEBIAN, "bookworm", "main", "sources.list:1")],
             record_text=record(f"{VERSION}+b1", f"fftw3 ({VERSION})"),
             candidate=f"{VERSION}+b1"),
     0, deb_src(f"{DEBIAN}/", "bookworm", "main"), ""),
    ("a flat archive, no component",
     {"sources.list": f"deb [signed-by={KEY}] {LOCAL} ./\n"},
     answers([(VERSION, 500, [(500, description(LOCAL, "./", ""))])],
             [target(LOCAL, "./", "", "sources.list:1")]),
     0, deb_src(f"{LOCAL}/", "./", "", f"Signed-By: {KEY}"), ""),
    ("apt fails with two error lines (an entry without the key of another)",
     {}, {POLICY: ("", "W: a warning first\nE: Conflicting values set for option Signed-By "
                       f"regarding source {DEBIAN}/ bookworm: {KEY} != \n"
                       "E: The list of sources could not be read.\n", 100)},
     2, "", "error: `apt-cache policy libfftw3-dev` failed with status 100: E: Conflicting "
            f"values set for option Signed-By regarding source {DEBIAN}/ bookworm: {KEY} !=; "
            "E: The list of sources could not be read.\n"),
    ("apt names a stanza its file no longer holds",
     {"sources.list.d/debian.sources": ONE_KEY["sources.list.d/debian.sources"]},
     answers([(VERSION, 500, [(500, BOOKWORM)])],
             [target(DEBIAN, "bookworm", "main", "sources.list.d/debian.sources:2")]),
     2, "", "error: apt names the entry {root}/sources.list.d/debian.sources:2, but that file "
            "holds no stanza 2; run apt again once the file is as apt read it\n"),
    ("the candidate's record of another version than the policy's candidate",
     {"sources.list": f"deb {DEBIAN} bookworm main\n"},
     answers([(VERSION, 500, [(500, BOOKWORM)])],
             [target(DEBIAN, "bookworm", "main", "sources.list:1")],
             record_text=record("3.3.8-2")),
     2, "", "error: `apt-cache show --no-all-versions libfftw3-dev` gives version 3.3.8-2, not "
            f"the candidate {VERSION} that `apt-cache policy libfftw3-dev` names\n"),
    ("no candidate (no lists yet)",
     {}, answers([], [], candidate="(none)"),
     2, "", "error: apt names no candidate of libfftw3-dev (`apt-cache policy libfftw3-dev`): "
            "no archive apt has lists of carries it; configure one of the system's archives and "
            "run apt-get update\n"),
    ("the candidate installed from a local package only",
     {"sources.list": f"deb {DEBIAN} bookworm main\n"},
     answers([(f"{VERSION}+local", 100, [(100, STATUS)]), (VERSION, 500, [(500, BOOKWORM)])],
             [target(DEBIAN, "bookworm", "main", "sources.list:1")],
             candidate=f"{VERSION}+local", installed=f"{VERSION}+local"),
     2, "", f"error: `apt-cache policy libfftw3-dev` names the candidate {VERSION}+local in "
            f"{STATUS}, none of them an archive `apt-get indextargets --no-release-info` lists "
            "(where an archive carries it, apt-get update fetches its lists)\n"),
]

# A fake apt command: prints the answer given for its arguments, in the C locale only.
FAKE = """\
#!/bin/sh
answer="{answers}/$({basename} "$0") $*"
if [ "$LC_ALL" != C ] || [ ! -e "$answer.out" ]; then
  echo "E: $({basename} "$0") was asked $* in ${{LC_ALL:-no locale}}" >&2
  exit 100
fi
{cat} "$answer.out"
{cat} "$answer.err" >&2
exit $({cat} "$answer.status")
"""


def run(folder, files, apt, stdout=None):
    """The tool's status, stdout and stderr on `files` and apt's answers `apt`, in `folder`; its
    stdout a pipe read here (None), "closed" (a shell closes it before the tool starts) or "no
    reader" (a pipe whose reading end is closed)."""
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    store, bin_dir = os.path.join(folder, "answers"), os.path.join(folder, "bin")
    os.makedirs(store)
    os.makedirs(bin_dir)
    for question, parts in apt.items():
        for suffix, part in zip(("out", "err", "status"), parts):
            with open(os.path.join(store, f"{question}.{suffix}"), "w") as f:
                f.write(str(part).replace("{root}", folder))
    for command in ("apt-cache", "apt-get"):
        path = os.path.join(bin_dir, command)
        with open(path, "w") as f:
            f.write(FAKE.format(answers=store, basename=shutil.which("basename"),
                                cat=shutil.which("cat")))
        os.chmod(path, 0o755)
    return standard_output.run([sys.executable, "-B", TOOL], stdout,
                               env=dict(os.environ, PATH=bin_dir, LC_ALL="C.UTF-8"))


class AptAnswers(unittest.TestCase):
    def test_layouts(self):
        for name, files, apt, *expected in LAYOUTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                status, out, err = expected
                self.assertEqual(run(folder, files, apt),
                                 (status, out, err.replace("{root}", folder)))

    def test_closed_stdout(self):
        # Closed before the tool starts, or a pipe whose reader has gone: one line, status 2.
        _, files, apt, *_ = next(row for row in LAYOUTS if row[0].startswith("a flat archive"))
        for stdout, message in (("closed", "stdout is closed: nothing to print the entry to"),
                                ("no reader", "cannot write to stdout: Broken pipe")):
            with self.subTest(stdout), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(run(folder, files, apt, stdout),
                                 (2, "", f"error: {message}\n"))


if __name__ == "__main__":
    unittest.main()
