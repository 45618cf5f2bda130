#!/usr/bin/env python3
"""The deb-src entries that let `apt-get source` fetch FFTW's source package from the archive this
machine installs FFTW from (bench/tools/build_fftw_sse2.sh fetches it so).

  apt_sources.py [--apt-dir DIR] [--os-release FILE] [--apt-answer ANSWERS]

Which archive serves FFTW is apt's answer, not a guess from names. The tool asks
`apt-cache policy libfftw3-dev` (FFTW's development package, built from the source package fftw3)
for the candidate version and the package indexes that carry it, each described as
"URI SUITE/COMPONENT ARCH Packages", and `apt-get indextargets` for the configured URI, suite and
component of each such index (its Repo-URI, Release and Component fields: Release is the suite as
the entry writes it, "stable" or "sid", where the archive's own Suite and Codename fields may name
it otherwise). Both are read-only and run in the C locale; they answer from the lists the last
`apt-get update` fetched. The dpkg status file that also carries an installed version is no
archive. An archive that does not carry the candidate (another vendor's repository named after the
release, a security suite without FFTW) gets nothing; a derivative, Ubuntu or sid gets what its apt
installs from. With --apt-answer the answers are read from ANSWERS/policy and
ANSWERS/indextargets (what the two commands print) instead, and the machine's apt is not asked.

The entries are read as apt reads them: DIR/sources.list and, in DIR/sources.list.d, the regular
files (or links to one) whose names end in .list or .sources, do not start with a period and hold
only letters, digits, "_", "-", "." and ":" (apt skips the others, a folder and a broken link among
them, and so does the tool), in the order of their names. ".list" files are one-line ("deb
[key=value ...] URI SUITE COMPONENT..."; "#" starts a comment), ".sources" files deb822 (stanzas
separated by blank lines; "Types: deb deb-src"; "Enabled: no" turns a stanza off). A byte that is
not UTF-8 is kept as it is. DIR defaults to /etc/apt; FILE, /etc/os-release, only names the system
in the tool's messages.

For every URI, suite and component that serves the candidate and has no deb-src entry of the same
URI, suite and component (a line of its own, a stanza of its own, or "Types: deb deb-src"), the
tool prints a deb-src stanza in the deb822 form with that URI, suite and component and the options
of the deb entry that configures it (its key, Signed-By or signed-by=, above all; Check-Valid-Until
and the like as they are), less those that concern binary packages only (architectures, languages,
index targets, and what adds to or takes from them). Suites of one URI, components and options
share a stanza. It prints nothing when every one has its deb-src already. Commented-out entries
and disabled stanzas are not read.

Exit status 0 when it found the archive(s) of FFTW configured; 2, with a one-line message on
stderr and nothing on stdout, when apt names no archive of FFTW, when no entry of DIR configures
one that apt names (so its key is not known), when apt's answer lists no index of the candidate
(a form of it the tool does not read), or when a file, the folder sources.list.d or apt cannot be
read.
"""
import argparse
import os
import re
import subprocess
import sys

PACKAGE = "libfftw3-dev"
SOURCE = "fftw3"
POLICY = ["apt-cache", "policy", PACKAGE]
INDEXTARGETS = ["apt-get", "indextargets"]
# Options of binary indexes only, in the deb822 form: the architectures, languages and index
# targets, set, added to or taken from. A deb-src entry takes none of them.
BINARY = (("arch", "architectures"), ("lang", "languages"), ("target", "targets"))
CHANGE = (("", ""), ("+", "-add"), ("-", "-remove"))
BINARY_ONLY = {name + change for _, name in BINARY for _, change in CHANGE}
# The one-line form's option names in the deb822 form ("arch+=" is Architectures-Add, "arch-="
# Architectures-Remove); the others are the same words.
DEB822_NAME = {short + sign: name + change for short, name in BINARY for sign, change in CHANGE}
# The names apt reads in sources.list.d (it passes over the others, with a notice); apt takes a
# ":" too, which the sources.list manual leaves out.
PART_NAME = re.compile(r"[A-Za-z0-9_.:-]+\.(list|sources)")


class Refusal(Exception):
    """What stops the tool, said in one line."""


class Entry:
    """One type, URI and suite of a source entry, with its components and options (lowercase
    deb822 names -> list of value lines; a deb822 value may run over several lines)."""

    def __init__(self, kind, uri, suite, components, options):
        self.kind, self.uri, self.suite = kind, uri, suite
        self.components, self.options = tuple(components), options

    def keys(self):
        """(URI, suite, component) for each component; a flat archive ("URI ./") has none."""
        return [archive(self.uri, self.suite, component)
                for component in self.components or ("",)]


def archive(uri, suite, component):
    """An archive as both the sources and apt's answer name it: apt ends every URI with "/"."""
    return (uri.rstrip("/"), suite, component)


def describe(key):
    """An archive as apt's messages name it: "URI SUITE/COMPONENT"."""
    uri, suite, component = key
    return f"{uri} {suite}/{component}" if component else f"{uri} {suite}"


def unreadable(path, error):
    """The refusal for a file or folder that cannot be read."""
    return Refusal(f"cannot read {path}: {error.strerror}")


def read_text(path):
    """A file's text; bytes that are not UTF-8 kept (as apt passes over them in comments)."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "surrogateescape")
    except OSError as error:
        raise unreadable(path, error) from None


def system_name(os_release):
    """The system os-release names (PRETTY_NAME, else NAME), for the messages."""
    try:
        text = read_text(os_release)
    except Refusal:
        return "this machine"
    fields = dict(line.partition("=")[::2] for line in text.splitlines())
    name = fields.get("PRETTY_NAME") or fields.get("NAME") or ""
    return name.strip().strip("\"'") or "this machine"


def off(value):
    """Whether an Enabled value (a list of words) turns its entry off, as apt reads it."""
    return bool(value) and value[0].lower() in ("no", "false", "off", "0", "without", "disable")


def one_line_entries(path):
    """The entries of a one-line sources file."""
    entries = []
    for line in read_text(path).splitlines():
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
                match = re.match(r"([A-Za-z-]+?)([+-]?)=(.*)$", option)
                if match:
                    name = match.group(1).lower()
                    name = DEB822_NAME.get(name + match.group(2), name)
                    options[name] = [match.group(3)]
        # A URI may hold bracketed words with spaces (cdrom:[Debian GNU/Linux ...]/).
        words = re.findall(r"\S*\[[^\]]*\]\S*|\S+", rest)
        if len(words) < 2:
            continue
        if off(options.pop("enabled", None)):
            continue
        entries.append(Entry(kind, words[0], words[1], words[2:], options))
    return entries


def stanzas(text):
    """The stanzas of deb822 text: lists of (lowercase name, [value lines])."""
    result, fields = [], []
    for line in text.splitlines():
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
    for fields in stanzas(read_text(path)):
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


def source_files(apt_dir):
    """The sources files apt reads, in its order: sources.list, then the parts by name."""
    main = os.path.join(apt_dir, "sources.list")
    found = [main] if os.path.isfile(main) else []
    parts = os.path.join(apt_dir, "sources.list.d")
    # apt reads no parts where the folder is missing (or is no folder), and fails where it cannot
    # list it: read as empty, that folder's entries would seem missing.
    try:
        names = sorted(os.listdir(parts))
    except (FileNotFoundError, NotADirectoryError):
        names = []
    except OSError as error:
        raise unreadable(parts, error) from None
    # isfile follows links: a folder, a broken link, a socket or a fifo is not read.
    return found + [os.path.join(parts, name) for name in names
                    if PART_NAME.fullmatch(name) and not name.startswith(".")
                    and os.path.isfile(os.path.join(parts, name))]


def entries(apt_dir):
    """Every live entry of the machine's sources, in the order apt reads them."""
    found = []
    for path in source_files(apt_dir):
        found += deb822_entries(path) if path.endswith(".sources") else one_line_entries(path)
    return found


def ask(answers, name, command):
    """What `command` prints: from the file ANSWERS/name when answers are given, else from apt
    itself, in the C locale (its field names are then the ones read here)."""
    if answers is not None:
        return read_text(os.path.join(answers, name))
    try:
        done = subprocess.run(command, capture_output=True, env=dict(os.environ, LC_ALL="C"))
    except OSError as error:
        raise Refusal(f"cannot ask apt ({' '.join(command)}): {error.strerror}") from None
    if done.returncode:
        said = done.stderr.decode("utf-8", "replace").strip().splitlines() or [""]
        raise Refusal(f"`{' '.join(command)}` failed with status {done.returncode}: {said[-1]}")
    return done.stdout.decode("utf-8", "surrogateescape")


def candidate(policy):
    """The candidate version in what `apt-cache policy PACKAGE` prints, and the descriptions of
    the indexes its version table lists for it (the version lines start " *** " or five spaces,
    the version and its priority then, and a note in parentheses where there is one, as
    "(phased 50%)" of a phased update; an index line seven spaces and a priority four wide)."""
    version, indexes, current = None, [], None
    for line in policy.splitlines():
        if line.strip().startswith("Candidate:"):
            version = line.partition(":")[2].strip()
            continue
        match = re.match(r"(?: \*\*\*|    ) (\S+) -?\d+(?: \(.*\))?$", line)
        if match:
            current = match.group(1)
            continue
        match = re.match(r" {7} *-?\d+ (.+)$", line)
        if match and current is not None and current == version:
            indexes.append(match.group(1).strip())
    return (None if version in (None, "(none)") else version), indexes


def serving(answers):
    """The archives (URI, suite, component) that carry PACKAGE's candidate, as apt answers, and
    that candidate's version and index descriptions for the messages."""
    version, indexes = candidate(ask(answers, "policy", POLICY))
    targets = {}
    for fields in stanzas(ask(answers, "indextargets", INDEXTARGETS)):
        target = {name: " ".join(value) for name, value in fields}
        if "description" in target and "repo-uri" in target and "release" in target:
            targets[target["description"]] = archive(target["repo-uri"], target["release"],
                                                     target.get("component", ""))
    found = []
    for index in indexes:
        if index in targets and targets[index] not in found:
            found.append(targets[index])
    return found, version, indexes


def derive(apt_dir, archives):
    """The deb-src stanzas missing for `archives`, as text (empty when none is). Refuses where an
    archive has neither a deb-src nor a deb entry in the sources."""
    live = entries(apt_dir)
    have = {key for entry in live if entry.kind == "deb-src" for key in entry.keys()}
    debs = {}
    for entry in live:
        for key in entry.keys() if entry.kind == "deb" else ():
            debs.setdefault(key, entry)
    unknown = [key for key in archives if key not in have and key not in debs]
    if unknown:
        raise Refusal(
            f"apt installs {PACKAGE} from " + ", ".join(describe(key) for key in unknown)
            + f", which no entry of {apt_dir}/sources.list, {apt_dir}/sources.list.d/*.list or "
            "*.sources configures (commented-out and Enabled: no ones aside), so its key is not "
            "known: add that entry there, or a deb-src entry of it, and run again; nothing was "
            "written")
    # The components each deb entry needs, in the order of the sources.
    wanted = set(archives) - have
    needs = {}
    for entry in live:
        for key in entry.keys() if entry.kind == "deb" else ():
            if key in wanted and debs[key] is entry:
                options = tuple(sorted((name, tuple(value))
                                       for name, value in entry.options.items()
                                       if name not in BINARY_ONLY))
                needs.setdefault((entry.uri, entry.suite, options), []).append(key[2])
    groups = {}
    for (uri, suite, options), components in needs.items():
        groups.setdefault((uri, tuple(c for c in components if c), options), []).append(suite)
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
                        help="the os-release file naming the system in the messages "
                             "(default /etc/os-release)")
    parser.add_argument("--apt-answer", metavar="ANSWERS",
                        help="a folder with what `apt-cache policy libfftw3-dev` and `apt-get "
                             "indextargets` print, as the files policy and indextargets, read "
                             "instead of asking the machine's apt")
    args = parser.parse_args()
    sys.stdout.reconfigure(errors="surrogateescape")
    try:
        archives, version, indexes = serving(args.apt_answer)
        if version and not indexes:
            # apt lists at least the file every version comes from: this answer is not read.
            raise Refusal(
                f"`{' '.join(POLICY)}` names the candidate {version} on "
                f"{system_name(args.os_release)} but no index line under it in its version "
                "table, where apt lists the archives or the dpkg status file a version comes "
                "from, so its answer is in a form this tool does not read. Add by hand, under "
                f"{args.apt_dir}/sources.list.d/, a deb-src entry of each archive that command "
                f"lists for {version} (its URI, suite and component, and the key of its deb "
                "entry); nothing was written")
        if not archives:
            asked = f"`{' '.join(POLICY)}` names " + (
                f"the candidate {version} in " + ", ".join(indexes)
                + ", none of them an archive `apt-get indextargets` lists" if version
                else "no candidate")
            raise Refusal(
                f"apt knows no archive of FFTW on {system_name(args.os_release)}: {asked}. Add "
                f"the deb entry of an archive of the system that carries {PACKAGE} (the source "
                f"package {SOURCE}) under {args.apt_dir}/sources.list.d/ (a line such as \"deb "
                "MIRROR SUITE main\" in a .list file or a Types: deb stanza in a .sources file), "
                "run apt-get update and run again; nothing was written")
        text = derive(args.apt_dir, archives)
    except Refusal as refusal:
        print(f"error: {refusal}", file=sys.stderr)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
