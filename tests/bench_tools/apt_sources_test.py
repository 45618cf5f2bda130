#!/usr/bin/env python3
"""The deb-src entries bench/tools/apt_sources.py derives, on source files and answers of apt
written here into a folder of their own: the machine's apt is neither read nor asked. apt's
answers (what `apt-cache policy libfftw3-dev` and `apt-get indextargets` print) are fixtures, or
fake commands first on the path where the tool asks apt itself. The cases: deb822 and one-line
files, with and without their deb-src entries, commented-out entries, disabled stanzas, options
in brackets and those of binary packages only, a stanza of several URIs, other vendors'
repositories (named after the release among them), a derivative, sid, a phased update, suites
named by their role, components, the files apt reads and those it passes over, bytes that are not
UTF-8, an unreadable file or folder, apt knowing no archive of FFTW and an answer of apt's listing
no index of the candidate. Printed text and messages are compared exactly."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "tools",
                    "apt_sources.py")
KEY = "/usr/share/keyrings/debian-archive-keyring.gpg"
# Mirrors on a local disk: the tool takes a URI as it is written, whatever its scheme.
MIRROR = "file:/srv/mirror/debian"
SECURITY = "file:/srv/mirror/debian-security"
VENDOR = "file:/srv/vendor/tools"
UBUNTU = "file:/srv/mirror/ubuntu"
# A second mirror of the archive, and a partial one without FFTW.
MIRROR_B = "file:/srv/mirror-b/debian"
PARTIAL = "file:/srv/partial/debian"
MINT = "file:/srv/mirror/linuxmint"
VERSION = "3.3.10-1"
STATUS = "/var/lib/dpkg/status"
BOOKWORM = (MIRROR, "bookworm", "main")
UPDATES = (MIRROR, "bookworm-updates", "main")
SECURITY_MAIN = (SECURITY, "bookworm-security", "main")
# The Suite and Codename fields of an archive's Release file, where they are not the suite the
# entry writes: the tool must map apt's answer back by the suite as written.
RELEASE_FILE = {"bookworm": ("oldstable", "bookworm"),
                "bookworm-updates": ("oldstable-updates", "bookworm-updates"),
                "bookworm-security": ("oldstable-security", "bookworm-security"),
                "sid": ("unstable", "sid"), "stable": ("stable", "bookworm")}
SETPRIV = shutil.which("setpriv") or "setpriv"
DEBIAN_12 = ('PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_ID="12"\n'
             "VERSION_CODENAME=bookworm\nID=debian\n")


class Link(str):
    """A symbolic link to this target."""


class Folder:
    """A folder of these mode bits (0: one the tool may not read; it comes after its files)."""

    def __init__(self, mode=0o755):
        self.mode = mode


class Unreadable(str):
    """A file of this text that the tool may not read."""


def packages(uri, suite, component):
    """The description apt gives an archive's amd64 Packages index."""
    return f"{uri.rstrip('/')} {suite}/{component} amd64 Packages"


def indextargets(archives):
    """What `apt-get indextargets` prints for the Packages indexes of `archives`."""
    stanzas = []
    for number, (uri, suite, component) in enumerate(archives, 1):
        site = uri.rstrip("/")
        release_suite, codename = RELEASE_FILE.get(suite, (suite, suite))
        stanzas.append(textwrap.dedent(f"""\
            MetaKey: {component}/binary-amd64/Packages
            ShortDesc: Packages
            Description: {packages(uri, suite, component)}
            URI: {site}/dists/{suite}/{component}/binary-amd64/Packages
            Optional: no
            Codename: {codename}
            Suite: {release_suite}
            Architecture: amd64
            Base-URI: {site}/dists/{suite}/
            Component: {component}
            Created-By: Packages
            Identifier: Packages
            Release: {suite}
            Repo-URI: {site}/
            Site: {site}
            Sourcesentry: /etc/apt/sources.list:{number}
            Target-Of: deb
            """))
    return "\n".join(stanzas)


def policy(table, candidate, installed):
    """What `apt-cache policy libfftw3-dev` prints for a version table, [(version, [(priority,
    index description)], and optionally the note after its priority, as " (phased 50%)")], newest
    first."""
    lines = ["libfftw3-dev:", f"  Installed: {installed}", f"  Candidate: {candidate}",
             "  Version table:"]
    for version, indexes, *note in table:
        lines.append(f"{' ***' if version == installed else '    '} {version} {indexes[0][0]}"
                     + "".join(note))
        lines += [f"       {priority:4d} {index}" for priority, index in indexes]
    return "\n".join(lines) + "\n"


def answer(served=(BOOKWORM,), others=(), table=None, candidate=VERSION, installed="(none)"):
    """apt's answers where the archives `served` carry the candidate and `others` are configured
    too (apt lists their indexes); `table` is the version table where it is not that."""
    if table is None:
        indexes = [(500, packages(*archive)) for archive in served]
        indexes += [(100, STATUS)] if installed == candidate else []
        table = [(candidate, indexes)] if indexes else []
    return {"policy": policy(table, candidate, installed),
            "indextargets": indextargets(list(served) + list(others))}


def deb_src(uri, suites, components, *options):
    """A deb-src stanza as the tool prints it."""
    lines = ["Types: deb-src", f"URIs: {uri}", f"Suites: {suites}"]
    lines += [f"Components: {components}"] if components else []
    return "\n".join(lines + list(options)) + "\n"


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(content, Link):
        os.symlink(content, path)
    elif isinstance(content, Folder):
        os.makedirs(path, exist_ok=True)
        os.chmod(path, content.mode)
    else:
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())
        if isinstance(content, Unreadable):
            os.chmod(path, 0)


def write_tree(folder, files, answers):
    """The apt folder with `files` (an "os-release" among them names the system, else Debian 12)
    and the folder of apt's answers; their paths and the apt folder's."""
    apt = os.path.join(folder, "apt")
    os.makedirs(os.path.join(apt, "sources.list.d"))
    release = os.path.join(folder, "os-release")
    write(release, files.get("os-release", DEBIAN_12))
    for name, content in files.items():
        if name != "os-release":
            write(os.path.join(apt, name), content)
    for name, text in answers.items():
        write(os.path.join(folder, "answer", name), text)
    return apt, release, os.path.join(folder, "answer")


def run(apt, release, answers=None, env=None):
    """The tool's status, stdout and stderr. Root reads any file: the tool then runs without the
    capabilities that let it, so that a file of mode 0 is unreadable to it as to anyone."""
    command = [sys.executable, "-B", TOOL, "--apt-dir", apt, "--os-release", release]
    command += ["--apt-answer", answers] if answers else []
    if os.geteuid() == 0:
        command = [SETPRIV, "--bounding-set", "-dac_override,-dac_read_search"] + command
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    return done.returncode, done.stdout, done.stderr


MAIN_DEB822 = f"""\
Types: deb
URIs: {MIRROR}
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEY}

Types: deb
URIs: {SECURITY}
Suites: bookworm-security
Components: main
Signed-By: {KEY}
"""
ALL_THREE = answer([BOOKWORM, UPDATES, SECURITY_MAIN])
MIRROR_SRC = deb_src(MIRROR, "bookworm bookworm-updates", "main", f"Signed-By: {KEY}")
SECURITY_SRC = deb_src(SECURITY, "bookworm-security", "main", f"Signed-By: {KEY}")
BOOKWORM_SRC = deb_src(MIRROR, "bookworm", "main")
SOURCES_LIST = {"sources.list": f"deb {MIRROR} bookworm main\n"}
SID = {"os-release": 'PRETTY_NAME="Debian GNU/Linux trixie/sid"\nNAME="Debian GNU/Linux"\n'
                     "VERSION_CODENAME=trixie\nID=debian\n",
       "sources.list.d/debian.sources": f"Types: deb\nURIs: {MIRROR}\nSuites: sid\n"
                                        f"Components: main\nSigned-By: {KEY}\n"}
SID_ANSWER = answer([(MIRROR, "sid", "main")], candidate="3.3.10-2")
# Ubuntu's jammy-updates phasing in FFTW's update: apt notes the share of machines that take it.
JAMMY = (UBUNTU, "jammy", "main")
JAMMY_UPDATES = (UBUNTU, "jammy-updates", "main")
PHASED = "3.3.8-2ubuntu8.1"


def phased(installed):
    """apt's answers where the candidate is a phased update of jammy-updates (this machine among
    those that take it), over jammy's version; `installed` lists the dpkg status file too."""
    table = [(PHASED, [(500, packages(*JAMMY_UPDATES))], " (phased 50%)"),
             ("3.3.8-2ubuntu8", [(500, packages(*JAMMY))])]
    for version, indexes, *_ in table:
        indexes += [(100, STATUS)] * (version == installed)
    return answer([JAMMY_UPDATES], others=[JAMMY], table=table, candidate=PHASED,
                  installed=installed)


# (name, {file under the apt folder, or "os-release": content}, apt's answers, the text printed).
CASES = [
    ("deb822, the candidate in three archives (as after a point release), installed",
     {"sources.list.d/debian.sources": MAIN_DEB822},
     answer([BOOKWORM, UPDATES, SECURITY_MAIN], installed=VERSION),
     MIRROR_SRC + "\n" + SECURITY_SRC),
    ("deb822 with its deb-src in Types",
     {"sources.list.d/debian.sources": MAIN_DEB822.replace("Types: deb\n", "Types: deb deb-src\n",
                                                           1)},
     ALL_THREE, SECURITY_SRC),
    ("deb822 with a deb-src stanza of its own, its URI ending in /",
     {"sources.list.d/debian.sources": MAIN_DEB822 + f"""
Types: deb-src
URIs: {MIRROR}/
Suites: bookworm
Components: main
Signed-By: {KEY}
"""}, ALL_THREE,
     deb_src(MIRROR, "bookworm-updates", "main", f"Signed-By: {KEY}") + "\n" + SECURITY_SRC),
    ("deb822 commented-out lines and disabled deb-src; only the component that serves FFTW",
     {"sources.list.d/debian.sources": f"""\
Types: deb
# Types: deb deb-src
URIs: {MIRROR}
Suites: bookworm
Components: main contrib
Signed-By: {KEY}
Check-Valid-Until: no
Architectures: amd64

Types: deb-src
URIs: {MIRROR}
Suites: bookworm
Components: main
Enabled: false

# Types: deb-src
# URIs: {MIRROR}
# Suites: bookworm
# Components: main
"""}, answer(others=[(MIRROR, "bookworm", "contrib")]),
     deb_src(MIRROR, "bookworm", "main", "Check-Valid-Until: no", f"Signed-By: {KEY}")),
    ("deb822 embedded key", {"sources.list.d/debian.sources": f"""\
Types: deb
URIs: {MIRROR}
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJl
 -----END PGP PUBLIC KEY BLOCK-----
"""}, answer(), deb_src(MIRROR, "bookworm", "main", "Signed-By:",
                        " -----BEGIN PGP PUBLIC KEY BLOCK-----", " .",
                        " mQINBGPL0BUBEADmW5NdOOHwPIJl", " -----END PGP PUBLIC KEY BLOCK-----")),
    ("one-line with options in brackets", {"sources.list": f"""\
# the machine's Debian release
deb [ arch=amd64 signed-by={KEY} ] {MIRROR} bookworm main non-free-firmware
deb [signed-by={KEY} check-valid-until=no] {SECURITY} bookworm-security main  # security
#deb-src {MIRROR} bookworm main
"""}, answer([BOOKWORM, SECURITY_MAIN]),
     deb_src(MIRROR, "bookworm", "main", f"Signed-By: {KEY}") + "\n"
     + deb_src(SECURITY, "bookworm-security", "main", "Check-Valid-Until: no",
               f"Signed-By: {KEY}")),
    ("one-line with its deb-src", {"sources.list.d/debian.list": f"""\
deb {MIRROR} bookworm main
deb-src {MIRROR} bookworm main
deb {MIRROR} bookworm-updates main
"""}, answer([BOOKWORM, UPDATES]), deb_src(MIRROR, "bookworm-updates", "main")),
    ("one-line, every deb-src there", {"sources.list": f"""\
deb {MIRROR} bookworm main
deb-src {MIRROR} bookworm main
"""}, answer(), ""),
    ("bytes that are not UTF-8 in comments of both forms, a commented-out deb-src", {
        "sources.list": f"# caf\xe9 \xff\n# deb-src {MIRROR} bookworm main\n".encode("latin-1"),
        "sources.list.d/debian.sources": ("# Debian \xe9\n" + MAIN_DEB822).encode("latin-1")},
     ALL_THREE, MIRROR_SRC + "\n" + SECURITY_SRC),
    ("both forms, a deb-src of one form for the other's deb", {
        "sources.list": f"deb-src [signed-by={KEY}] {SECURITY} bookworm-security main\n",
        "sources.list.d/debian.sources": MAIN_DEB822,
        "sources.list.d/more.list": f"deb [signed-by={KEY}] {MIRROR} bookworm-backports main\n"},
     answer([BOOKWORM, UPDATES, (MIRROR, "bookworm-backports", "main"), SECURITY_MAIN]),
     deb_src(MIRROR, "bookworm bookworm-updates bookworm-backports", "main", f"Signed-By: {KEY}")),
    ("other vendors' suites, a cdrom and files apt does not read", {
        "sources.list": f"""\
deb {MIRROR} bookworm main
deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main
deb file:/srv/vendor/apt cloud-sdk-bookworm main
deb file:/srv/vendor/linux/debian bookworm stable
deb file:/srv/vendor/pgdg bookworm-pgdg main
deb file:/srv/vendor/chrome stable main
deb file:/srv/vendor/debian trixie main
""",
        "sources.list.d/node.sources": """\
Types: deb
URIs: file:/srv/vendor/node_20.x
Suites: nodistro
Components: main
""",
        "sources.list.d/old.list.disabled": f"deb-src {MIRROR} bookworm main\n"},
     answer(others=[("file:/srv/vendor/apt", "cloud-sdk-bookworm", "main"),
                    ("file:/srv/vendor/linux/debian", "bookworm", "stable"),
                    ("file:/srv/vendor/node_20.x", "nodistro", "main")]),
     BOOKWORM_SRC),
    ("another vendor's repositories named after the release, Debian's areas as components", {
        "sources.list.d/debian.sources": MAIN_DEB822,
        "sources.list.d/tools.list": f"deb [signed-by=/usr/share/keyrings/tools.gpg] {VENDOR} "
                                     "bookworm main\n",
        "sources.list.d/tools-extra.sources": textwrap.dedent(f"""\
            Types: deb
            URIs: {VENDOR}-extra
            Suites: bookworm
            Components: contrib
            """)},
     answer(others=[UPDATES, SECURITY_MAIN, (VENDOR, "bookworm", "main"),
                    (VENDOR + "-extra", "bookworm", "contrib")]),
     deb_src(MIRROR, "bookworm", "main", f"Signed-By: {KEY}")),
    ("a derivative with a codename of its own, its Ubuntu release in UBUNTU_CODENAME", {
        "os-release": 'NAME="Linux Mint"\nVERSION="21.3 (Virginia)"\nID=linuxmint\n'
                      'ID_LIKE="ubuntu debian"\nPRETTY_NAME="Linux Mint 21.3"\n'
                      "VERSION_CODENAME=virginia\nUBUNTU_CODENAME=jammy\n",
        "sources.list.d/official-package-repositories.list": f"""\
deb {MINT} virginia main upstream import backport

deb {UBUNTU} jammy main restricted universe multiverse
deb {UBUNTU} jammy-updates main restricted universe multiverse
"""},
     answer([(UBUNTU, "jammy", "main")], candidate="3.3.8-2ubuntu8",
            others=[(MINT, "virginia", "main"), (UBUNTU, "jammy-updates", "main")]),
     deb_src(UBUNTU, "jammy", "main")),
    ("a derivative of Debian with a codename of its own, Debian's in DEBIAN_CODENAME", {
        "os-release": 'PRETTY_NAME="LMDE 6 (faye)"\nNAME="LMDE"\nVERSION_CODENAME=faye\n'
                      "ID=linuxmint\nID_LIKE=debian\nDEBIAN_CODENAME=bookworm\n",
        "sources.list.d/official-package-repositories.list": f"""\
deb {MINT} faye main upstream import backport
deb {MIRROR} bookworm main contrib non-free non-free-firmware
"""}, answer(others=[(MINT, "faye", "main")]), BOOKWORM_SRC),
    ("sid with its deb-src (its os-release names testing's codename)",
     dict(SID, **{"sources.list.d/debian.sources": SID["sources.list.d/debian.sources"].replace(
         "Types: deb\n", "Types: deb deb-src\n")}), SID_ANSWER, ""),
    ("sid without its deb-src", SID, SID_ANSWER,
     deb_src(MIRROR, "sid", "main", f"Signed-By: {KEY}")),
    *[(f"a phased update, {state}",
       {"sources.list": f"deb {UBUNTU} jammy main\ndeb {UBUNTU} jammy-updates main\n"},
       phased(installed), deb_src(UBUNTU, "jammy-updates", "main"))
      for state, installed in (("the candidate", "3.3.8-2ubuntu8"), ("installed", PHASED))],
    ("options of binary packages only: added to and taken from, in both forms", {
        "sources.list.d/debian.sources": f"""\
Types: deb
URIs: {MIRROR}
Suites: bookworm
Components: main
Architectures: amd64
Architectures-Add: i386
Architectures-Remove: armhf
Languages-Add: de
Languages-Remove: fr
Targets-Add: Contents-deb-legacy
Targets-Remove: Contents-udeb
Signed-By: {KEY}
""",
        "sources.list.d/security.list": f"deb [arch+=i386 arch-=armhf lang+=de lang-=fr "
                                        f"target+=Contents-deb-legacy target-=Contents-udeb "
                                        f"signed-by={KEY}] {SECURITY} bookworm-security main\n"},
     answer([BOOKWORM, SECURITY_MAIN]),
     deb_src(MIRROR, "bookworm", "main", f"Signed-By: {KEY}") + "\n"
     + deb_src(SECURITY, "bookworm-security", "main", f"Signed-By: {KEY}")),
    ("a stanza of three URIs: one with its deb-src, one without, one without FFTW", {
        "sources.list.d/debian.sources": f"""\
Types: deb
URIs: {MIRROR} {MIRROR_B}
 {PARTIAL}
Suites: bookworm
Components: main
Signed-By: {KEY}

Types: deb-src
URIs: {MIRROR}
Suites: bookworm
Components: main
Signed-By: {KEY}
"""}, answer([BOOKWORM, (MIRROR_B, "bookworm", "main")], others=[(PARTIAL, "bookworm", "main")]),
     deb_src(MIRROR_B, "bookworm", "main", f"Signed-By: {KEY}")),
    ("a suite named by its role, its Release file naming the codename",
     {"sources.list": f"deb [signed-by={KEY}] {MIRROR} stable main\n"},
     answer([(MIRROR, "stable", "main")]),
     deb_src(MIRROR, "stable", "main", f"Signed-By: {KEY}")),
    ("an os-release without VERSION_CODENAME", dict(SOURCES_LIST, **{"os-release": "ID=debian\n"}),
     answer(), BOOKWORM_SRC),
    ("a deb-src of another component", {"sources.list": f"""\
deb {MIRROR} bookworm main contrib non-free
deb-src {MIRROR} bookworm non-free
"""}, answer(), BOOKWORM_SRC),
    ("two lines of one URI and suite, the second with the component that serves FFTW",
     {"sources.list": f"deb {MIRROR} bookworm contrib\n"
                      f"deb [signed-by={KEY}] {MIRROR} bookworm main\n"},
     answer(others=[(MIRROR, "bookworm", "contrib")]),
     deb_src(MIRROR, "bookworm", "main", f"Signed-By: {KEY}")),
    ("the candidate's archive, not the newest version's",
     {"sources.list": f"deb {MIRROR} bookworm main\ndeb {MIRROR} bookworm-backports main\n"},
     answer(others=[(MIRROR, "bookworm-backports", "main")], table=[
         ("3.3.10-2~bpo12+1", [(100, packages(MIRROR, "bookworm-backports", "main"))]),
         (VERSION, [(500, packages(*BOOKWORM))])]), BOOKWORM_SRC),
]

# Files in sources.list.d that apt passes over, each holding the deb-src that the machine's
# sources.list lacks: read, it would hide the stanza.
SKIPPED = [("a space in the name", "my sources.list"), ("a + in the name", "deb+src.list"),
           ("a leading period", ".debian.list"), ("a letter outside ASCII", "d\xe9bian.list"),
           ("another extension", "debian.list.save"), ("a folder named *.list", "folder.list"),
           ("a broken link", "broken.list")]
# Files that apt reads, holding that deb-src: the tool prints nothing.
READ = [("a link to a file", "linked.list"),
        ("a colon, capitals and digits", "Debian:12_src-1.list")]
SPECIAL = {"folder.list": Folder(), "broken.list": Link("../nowhere.list"),
           "linked.list": Link("../debian-src.list.orig")}
BOOKWORM_DEB_SRC = f"deb-src {MIRROR} bookworm main\n"
CASES += [
    (f"sources.list.d: {name}",
     dict(SOURCES_LIST, **{"debian-src.list.orig": BOOKWORM_DEB_SRC,
                           "sources.list.d/" + file: SPECIAL.get(file, BOOKWORM_DEB_SRC)}),
     answer(), expected)
    for names, expected in ((SKIPPED, BOOKWORM_SRC), (READ, "")) for name, file in names]

ENTRY_UNKNOWN = ("error: apt installs libfftw3-dev from {archive}, which no entry of {apt}/"
                 "sources.list, {apt}/sources.list.d/*.list or *.sources configures (commented-out "
                 "and Enabled: no ones aside), so its key is not known: add that entry there, or a "
                 "deb-src entry of it, and run again; nothing was written\n")
NO_ARCHIVE = ("error: apt knows no archive of FFTW on Debian GNU/Linux 12 (bookworm): "
              "`apt-cache policy libfftw3-dev` names {what}. Add the deb entry of an archive of "
              "the system that carries libfftw3-dev (the source package fftw3) under "
              "{apt}/sources.list.d/ (a line such as \"deb MIRROR SUITE main\" in a .list file or "
              "a Types: deb stanza in a .sources file), run apt-get update and run again; nothing "
              "was written\n")
NOT_READ = ("error: `apt-cache policy libfftw3-dev` names the candidate {version} on Debian "
            "GNU/Linux 12 (bookworm) but no index line under it in its version table, where apt "
            "lists the archives or the dpkg status file a version comes from, so its answer is in "
            "a form this tool does not read. Add by hand, under {apt}/sources.list.d/, a deb-src "
            "entry of each archive that command lists for {version} (its URI, suite and "
            "component, and the key of its deb entry); nothing was written\n")

# (name, files, apt's answers, the message on stderr: "{apt}" the apt folder).
REFUSALS = [
    ("no candidate (no lists yet)", SOURCES_LIST, {"policy": "", "indextargets": ""},
     NO_ARCHIVE.format(what="no candidate", apt="{apt}")),
    ("installed from a local package only, an older version in the archive", SOURCES_LIST,
     answer(candidate="3.3.10-1+local", installed="3.3.10-1+local", table=[
         ("3.3.10-1+local", [(100, STATUS)]), (VERSION, [(500, packages(*BOOKWORM))])]),
     NO_ARCHIVE.format(what="the candidate 3.3.10-1+local in /var/lib/dpkg/status, none of "
                            "them an archive `apt-get indextargets` lists", apt="{apt}")),
    ("the archive's stanza disabled", {"sources.list.d/debian.sources": MAIN_DEB822.replace(
        "Types: deb\nURIs: " + SECURITY, "Enabled: no\nTypes: deb\nURIs: " + SECURITY)},
     ALL_THREE, ENTRY_UNKNOWN.format(archive=f"{SECURITY} bookworm-security/main", apt="{apt}")),
    ("no live entry: commented out, disabled, another vendor's, another release's", {
        "sources.list": f"# deb {MIRROR} bookworm main\n",
        "sources.list.d/debian.sources": textwrap.dedent(f"""\
            Types: deb deb-src
            URIs: {MIRROR}
            Suites: bookworm
            Components: main
            Enabled: no
            """),
        "sources.list.d/vendor.list": f"deb file:/srv/vendor/apt nodistro main\n"
                                      f"deb {MIRROR} bullseye main\n"},
     answer(), ENTRY_UNKNOWN.format(archive=f"{MIRROR} bookworm/main", apt="{apt}")),
    ("an unreadable file", dict(SOURCES_LIST, **{
        "sources.list.d/debian.sources": Unreadable(MAIN_DEB822)}), answer(),
     "error: cannot read {apt}/sources.list.d/debian.sources: Permission denied\n"),
    ("an unreadable sources.list.d, holding the deb-src", dict(SOURCES_LIST, **{
        "sources.list.d/debian.list": BOOKWORM_DEB_SRC, "sources.list.d": Folder(0)}), answer(),
     "error: cannot read {apt}/sources.list.d: Permission denied\n"),
    ("the candidate without a line of the version table", SOURCES_LIST, answer(table=[]),
     NOT_READ.format(version=VERSION, apt="{apt}")),
]

# Fake apt commands: each prints its answer when asked as the tool must ask it, in the C locale
# (the locale given to the tool is another), and fails like apt otherwise.
FAKE = """\
#!/bin/sh
if [ "$LC_ALL" = C ] && [ "$*" = "{args}" ]; then exec {cat} {answer}; fi
echo "E: {said}" >&2
exit 100
"""
# (name, {command: (its arguments, the answer it prints)}, status, stdout, stderr).
ASKING = [
    ("asked in the C locale", {"apt-cache": ("policy libfftw3-dev", "policy"),
                               "apt-get": ("indextargets", "indextargets")},
     0, BOOKWORM_SRC, ""),
    ("apt fails", {"apt-cache": ("policy libfftw3-dev", "policy"), "apt-get": ("-", "-")},
     2, "", "error: `apt-get indextargets` failed with status 100: E: apt-get was asked "
            "indextargets in C\n"),
    ("no apt", {}, 2, "",
     "error: cannot ask apt (apt-cache policy libfftw3-dev): No such file or directory\n"),
]


class Derivation(unittest.TestCase):
    def test_sources(self):
        for name, files, answers, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(run(*write_tree(folder, files, answers)), (0, expected, ""))

    def test_refusals(self):
        # Nothing printed, and one line saying what was asked and what to add.
        for name, files, answers, message in REFUSALS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                apt, release, answer_dir = write_tree(folder, files, answers)
                self.assertEqual(run(apt, release, answer_dir),
                                 (2, "", message.replace("{apt}", apt)))

    def test_asking_apt(self):
        # Without --apt-answer the tool runs apt's own commands, here fakes first on the path.
        for name, fakes, code, out, err in ASKING:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                apt, release, answer_dir = write_tree(folder, SOURCES_LIST, answer())
                bin_dir = os.path.join(folder, "bin")
                os.mkdir(bin_dir)
                for command, (args, file) in fakes.items():
                    write(os.path.join(bin_dir, command), FAKE.format(
                        args=args, cat=shutil.which("cat"), answer=os.path.join(answer_dir, file),
                        said=f"{command} was asked $* in ${{LC_ALL:-no locale}}"))
                    os.chmod(os.path.join(bin_dir, command), 0o755)
                env = dict(os.environ, PATH=bin_dir, LC_ALL="C.UTF-8")
                self.assertEqual(run(apt, release, env=env), (code, out, err))


if __name__ == "__main__":
    unittest.main()
