#!/usr/bin/env python3
"""The deb-src entries bench/tools/apt_sources.py derives from a machine's apt sources, on source
files written here into a folder of their own (never the machine's): deb822 and one-line files,
with and without their deb-src entries, commented-out entries, disabled stanzas, options in
brackets, other vendors' suites, and a machine with no Debian source at all."""
import os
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
MAIN_STANZAS = [
    {"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm bookworm-updates",
     "Components": "main", "Signed-By": KEY},
    {"Types": "deb-src", "URIs": SECURITY, "Suites": "bookworm-security", "Components": "main",
     "Signed-By": KEY},
]
# An embedded key runs over several lines, an empty one written ".".
EMBEDDED = ["", "-----BEGIN PGP PUBLIC KEY BLOCK-----", "", "mQINBGPL0BUBEADmW5NdOOHwPIJl",
            "-----END PGP PUBLIC KEY BLOCK-----"]

# (name, {file under the apt folder: text}, the stanzas expected, each {field: value}).
CASES = [
    ("deb822", {"sources.list.d/debian.sources": MAIN_DEB822}, MAIN_STANZAS),
    ("deb822 with its deb-src in Types", {"sources.list.d/debian.sources":
                                          MAIN_DEB822.replace("Types: deb\n",
                                                              "Types: deb deb-src\n", 1)},
     MAIN_STANZAS[1:]),
    ("deb822 with a deb-src stanza of its own", {"sources.list.d/debian.sources": MAIN_DEB822 + f"""
Types: deb-src
URIs: {MIRROR}/
Suites: bookworm
Components: main
Signed-By: {KEY}
"""}, [dict(MAIN_STANZAS[0], Suites="bookworm-updates"), MAIN_STANZAS[1]]),
    ("deb822 disabled stanza", {"sources.list.d/debian.sources":
                                MAIN_DEB822.replace("Types: deb\nURIs: " + SECURITY,
                                                    "Enabled: no\nTypes: deb\nURIs: " + SECURITY)},
     MAIN_STANZAS[:1]),
    ("deb822 commented-out lines and disabled deb-src", {"sources.list.d/debian.sources": f"""\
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

# Types: deb
# URIs: {MIRROR}
# Suites: bookworm-backports
# Components: main
"""}, [{"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm", "Components": "main contrib",
        "Signed-By": KEY, "Check-Valid-Until": "no"}]),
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
"""}, [{"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm", "Components": "main",
        "Signed-By": EMBEDDED}]),
    ("one-line with options in brackets", {"sources.list": f"""\
# the machine's Debian release
deb [ arch=amd64 signed-by={KEY} ] {MIRROR} bookworm main non-free-firmware
deb [signed-by={KEY} check-valid-until=no] {SECURITY} bookworm-security main  # security
#deb-src {MIRROR} bookworm main
"""}, [{"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm",
        "Components": "main non-free-firmware", "Signed-By": KEY},
       {"Types": "deb-src", "URIs": SECURITY, "Suites": "bookworm-security", "Components": "main",
        "Check-Valid-Until": "no", "Signed-By": KEY}]),
    ("one-line with its deb-src", {"sources.list.d/debian.list": f"""\
deb {MIRROR} bookworm main
deb-src {MIRROR} bookworm main
deb {MIRROR} bookworm-updates main
"""}, [{"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm-updates", "Components": "main"}]),
    ("one-line, every deb-src there", {"sources.list": f"""\
deb {MIRROR} bookworm main
deb-src {MIRROR} bookworm main
"""}, []),
    ("commented-out deb line", {"sources.list": f"""\
deb {MIRROR} bookworm main
# deb {MIRROR} bookworm-backports main
"""}, [{"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm", "Components": "main"}]),
    ("both forms, a deb-src of one form for the other's deb", {
        "sources.list": f"deb-src [signed-by={KEY}] {SECURITY} bookworm-security main\n",
        "sources.list.d/debian.sources": MAIN_DEB822,
        "sources.list.d/more.list": f"deb [signed-by={KEY}] {MIRROR} bookworm-backports main\n"},
     [dict(MAIN_STANZAS[0], Suites="bookworm bookworm-updates bookworm-backports")]),
    ("other vendors' suites and files apt does not read", {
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
        "sources.list.d/old.list.disabled": f"deb {SECURITY} bookworm-security main\n"},
     [{"Types": "deb-src", "URIs": MIRROR, "Suites": "bookworm", "Components": "main"}]),
]


def write_tree(folder, files):
    apt = os.path.join(folder, "apt")
    os.makedirs(os.path.join(apt, "sources.list.d"))
    for name, text in files.items():
        with open(os.path.join(apt, name), "w") as f:
            f.write(text)
    release = os.path.join(folder, "os-release")
    with open(release, "w") as f:
        f.write('PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_ID="12"\n'
                "VERSION_CODENAME=bookworm\nID=debian\n")
    return apt, release


def run(apt, release):
    done = subprocess.run([sys.executable, "-B", TOOL, "--apt-dir", apt, "--os-release", release],
                          capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def parse(text):
    """The deb822 stanzas of `text`: [{field: value}], a value of several lines as the list of
    its lines ("." read as an empty one)."""
    result = []
    for block in text.split("\n\n"):
        fields = {}
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line.startswith(" "):
                name = list(fields)[-1]
                if isinstance(fields[name], str):
                    fields[name] = [fields[name]]
                fields[name].append("" if line.strip() == "." else line.strip())
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        if fields:
            result.append(fields)
    return result


class Derivation(unittest.TestCase):
    def test_sources(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                apt, release = write_tree(folder, files)
                code, out, err = run(apt, release)
                self.assertEqual((code, err), (0, ""), name)
                self.assertEqual(parse(out), expected, out)

    def test_no_debian_source(self):
        # A clear failure, nothing printed: where no live entry is Debian's (a commented-out one,
        # a disabled stanza, another vendor's, another release's), and where os-release names no
        # release.
        none_live = {
            "sources.list": f"# deb {MIRROR} bookworm main\n",
            "sources.list.d/debian.sources": textwrap.dedent(f"""\
                Types: deb deb-src
                URIs: {MIRROR}
                Suites: bookworm
                Components: main
                Enabled: no
                """),
            "sources.list.d/vendor.list": "deb file:/srv/vendor/apt nodistro main\n"
                                          f"deb {MIRROR} bullseye main\n",
        }
        unnamed = {"sources.list": f"deb {MIRROR} bookworm main\n"}
        for name, files, release_text, words in [
                ("no live Debian entry", none_live, None,
                 ["no Debian package source is configured for bookworm", "Add the deb entry"]),
                ("no release named", unnamed, "ID=debian\n",
                 ["names no release (VERSION_CODENAME)", "add a deb-src entry"])]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                apt, release = write_tree(folder, files)
                if release_text:
                    with open(release, "w") as f:
                        f.write(release_text)
                code, out, err = run(apt, release)
                self.assertEqual((code, out), (2, ""), name)
                for word in words:
                    self.assertIn(word, err)


if __name__ == "__main__":
    unittest.main()
