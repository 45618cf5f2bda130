#!/usr/bin/env python3
"""The deb-src entries that let `apt-get source` fetch from where this machine installs its
Debian packages (bench/tools/build_fftw_sse2.sh fetches FFTW's source package so).

  apt_sources.py [--apt-dir DIR] [--os-release FILE]

reads the package sources apt reads: DIR/sources.list and DIR/sources.list.d/*.list in the
one-line form ("deb [key=value ...] URI SUITE COMPONENT..."; "#" starts a comment) and
DIR/sources.list.d/*.sources in the deb822 form (stanzas separated by blank lines; "Types: deb
deb-src"; "Enabled: no" turns a stanza off). DIR defaults to /etc/apt, FILE to /etc/os-release.

Which entries are the machine's Debian ones. A Debian archive is known by its suites, named after
the release: the release itself (bookworm), its updates (bookworm-updates), its security updates
(bookworm-security, bookworm/updates before Debian 11), its backports (bookworm-backports,
bookworm-backports-sloppy) and its proposed updates (bookworm-proposed-updates). An entry counts
when its suite is one of those for os-release's VERSION_CODENAME and at least one of its
components is one of Debian's archive areas (main, contrib, non-free, non-free-firmware). The
suite rule holds whatever host or mirror the machine uses; it leaves out other vendors' suites
(cloud-sdk-bookworm, bookworm-pgdg, nodistro, stable) and the component rule the vendors that name
their suite after the release but not their components after Debian's areas ("bookworm stable").
Suites named by their role (stable, testing, unstable) are not read, for other vendors use them
too: a machine whose entries name its Debian release so is told to add one that names it by its
codename. cdrom: entries have no source to add.

For every such deb entry without a deb-src entry of the same URI and suite (a line of its own, a
stanza of its own, or "Types: deb deb-src"), the tool prints a deb-src stanza in the deb822 form:
the same URI, suite and components, and the entry's options (its key, Signed-By or signed-by=,
above all; Check-Valid-Until and the like as they are), less those that concern binary packages
only (architectures, languages, index targets). Entries of one URI, components and options share
a stanza. It prints nothing when every entry has its deb-src already. Commented-out entries and
disabled stanzas are not read.

Exit status 0 when it found a Debian entry (deb or deb-src); 2, with a message on stderr and
nothing on stdout, when the machine has none or os-release names no release.
"""
import argparse
import glob
import os
import re
import sys

AREAS = {"main", "contrib", "non-free", "non-free-firmware"}
SUFFIXES = ("", "-updates", "-security", "/updates", "-backports", "-backports-sloppy",
            "-proposed-updates")
# Options of binary indexes only: a deb-src entry takes none of them.
BINARY_ONLY = {"arch", "architectures", "lang", "languages", "target", "targets"}
# The one-line form's option names in the deb822 form (the others are the same words).
DEB822_NAME = {"arch": "architectures", "lang": "languages", "target": "targets"}


class Entry:
    """One type, URI and suite of a source entry, with its components and options (lowercase
    deb822 names -> list of value lines; a deb822 value may run over several lines)."""

    def __init__(self, kind, uri, suite, components, options):
        self.kind, self.uri, self.suite = kind, uri, suite
        self.components, self.options = tuple(components), options

    def key(self):
        return (self.uri.rstrip("/"), self.suite)


def codename(os_release):
    try:
        with open(os_release) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if name == "VERSION_CODENAME":
                    return value.strip().strip("\"'")
    except OSError:
        pass
    return ""


def off(value):
    """Whether an Enabled value (a list of words) turns its entry off, as apt reads it."""
    return bool(value) and value[0].lower() in ("no", "false", "off", "0", "without", "disable")


def one_line_entries(path):
    """The entries of a one-line sources file."""
    entries = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            kind, rest = (line.split(None, 1) + [""])[:2]
            if kind not in ("deb", "deb-src"):
                continue
            options = {}
            if rest.startswith("["):
                inside, _, rest = rest[1:].partition("]")
                for option in inside.split():
                    match = re.match(r"([A-Za-z-]+?)[+-]?=(.*)$", option)
                    if match:
                        name = match.group(1).lower()
                        options[DEB822_NAME.get(name, name)] = [match.group(2)]
            # A URI may hold bracketed words with spaces (cdrom:[Debian GNU/Linux ...]/).
            words = re.findall(r"\S*\[[^\]]*\]\S*|\S+", rest)
            if len(words) < 2:
                continue
            if off(options.pop("enabled", None)):
                continue
            entries.append(Entry(kind, words[0], words[1], words[2:], options))
    return entries


def stanzas(path):
    """The stanzas of a deb822 file: lists of (lowercase name, [value lines])."""
    result, fields = [], []
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("#"):
                continue
            if not line.strip():
                if fields:
                    result.append(fields)
                fields = []
            elif line[0] in " \t" and fields:
                value = line.strip()
                fields[-1][1].append("" if value == "." else value)
            else:
                name, _, value = line.partition(":")
                fields.append((name.strip().lower(), [value.strip()]))
    if fields:
        result.append(fields)
    return result


def deb822_entries(path):
    """The entries of a deb822 sources file, its disabled stanzas left out."""
    entries = []
    for fields in stanzas(path):
        stanza = dict(fields)
        words = {name: " ".join(value).split() for name, value in stanza.items()}
        if off(words.get("enabled")):
            continue
        options = {name: value for name, value in stanza.items()
                   if name not in ("types", "uris", "suites", "components", "enabled")}
        for kind in words.get("types", []):
            if kind not in ("deb", "deb-src"):
                continue
            for uri in words.get("uris", []):
                for suite in words.get("suites", []):
                    entries.append(Entry(kind, uri, suite, words.get("components", []),
                                         options))
    return entries


def entries(apt_dir):
    """Every live entry of the machine's sources, in the order apt reads them."""
    found = []
    main = os.path.join(apt_dir, "sources.list")
    if os.path.isfile(main):
        found += one_line_entries(main)
    parts = os.path.join(apt_dir, "sources.list.d")
    for path in sorted(glob.glob(os.path.join(parts, "*.list")) +
                       glob.glob(os.path.join(parts, "*.sources"))):
        found += deb822_entries(path) if path.endswith(".sources") else one_line_entries(path)
    return found


def is_debian(entry, release):
    """Whether the entry is one of the machine's Debian archives (the rule above)."""
    return (not entry.uri.startswith("cdrom:")
            and entry.suite in {release + s for s in SUFFIXES}
            and bool(AREAS & set(entry.components)))


def derive(apt_dir, release):
    """The deb-src stanzas missing, as text (empty when none is), or None when the machine has
    no Debian entry."""
    debian = [e for e in entries(apt_dir) if is_debian(e, release)]
    if not debian:
        return None
    have = {e.key() for e in debian if e.kind == "deb-src"}
    groups = {}
    for entry in debian:
        if entry.kind != "deb" or entry.key() in have:
            continue
        have.add(entry.key())
        options = tuple(sorted((name, tuple(value)) for name, value in entry.options.items()
                               if name not in BINARY_ONLY))
        group = groups.setdefault((entry.uri, entry.components, options), [])
        group.append(entry.suite)
    text = []
    for (uri, components, options), suites in groups.items():
        lines = ["Types: deb-src", f"URIs: {uri}", "Suites: " + " ".join(suites)]
        if components:
            lines.append("Components: " + " ".join(components))
        for name, value in options:
            label = "-".join(part.capitalize() for part in name.split("-"))
            lines.append(f"{label}: {value[0]}".rstrip())
            lines += [" " + (line or ".") for line in value[1:]]
        text.append("\n".join(lines) + "\n")
    return "\n".join(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--apt-dir", default="/etc/apt",
                        help="apt's configuration folder (default /etc/apt)")
    parser.add_argument("--os-release", default="/etc/os-release",
                        help="the os-release file naming the release (default /etc/os-release)")
    args = parser.parse_args()
    release = codename(args.os_release)
    if not release:
        print(f"error: {args.os_release} names no release (VERSION_CODENAME), so the machine's "
              "Debian package sources cannot be told apart; add a deb-src entry for its Debian "
              f"release under {args.apt_dir}/sources.list.d/ yourself", file=sys.stderr)
        return 2
    text = derive(args.apt_dir, release)
    if text is None:
        suites = ", ".join(release + s for s in SUFFIXES if s)
        print(f"error: no Debian package source is configured for {release}: no entry of "
              f"{args.apt_dir}/sources.list, {args.apt_dir}/sources.list.d/*.list or *.sources "
              f"(commented-out and Enabled: no ones aside) has the suite {release} (or {suites}) "
              f"with one of Debian's areas ({', '.join(sorted(AREAS))}). Add the deb entry the "
              "machine installs its Debian packages from (a line such as \"deb MIRROR "
              f"{release} main\" or a Types: deb stanza), or a deb-src entry of it, and run "
              "again; nothing was written", file=sys.stderr)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
