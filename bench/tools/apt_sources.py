#!/usr/bin/env python3
"""The deb-src entry, and the source version, with which bench/tools/fetch_fftw_source.sh fetches
the source of the FFTW this machine's apt installs, through an apt configuration of its own.

  apt_sources.py

Everything comes from apt's own answers, in the C locale, read-only: the lists the last
`apt-get update` fetched and every configuration apt reads (APT_CONFIG, Dir::Etc and the files
they name), as apt itself reads them, since the tool asks apt rather than reading apt's files by
name.

- `apt-cache policy libfftw3-dev` (FFTW's development package): the candidate version and its
  version table. Where one version string is listed twice (two builds in two archives) the
  candidate is the block of the highest priority, the first of equals, as apt chooses; its index
  lines ("URI SUITE/COMPONENT ARCH Packages") name the archives that serve it, in the order apt
  tries them. The dpkg status file is no archive.
- `apt-cache show --no-all-versions libfftw3-dev`: the candidate's own record, whose Source field
  names the source package and, where it differs from the binary version, the source version
  ("fftw3 (3.3.10-1)"). `apt-get source` is asked for that version: with no version it takes the
  newest among its deb-src entries (a backports suite's, say).
- `apt-get indextargets --no-release-info`: a record per index, whose Description is what the
  policy lists and whose Repo-URI, Release (the suite as the entry writes it), Component and
  Sourcesentry (the file and line, or the file and stanza, of the entry that configures it) are
  apt's. Its warnings "Target ... is configured multiple times in A and B" name the other entries
  of an archive configured more than once.

The archive is the first that serves the candidate; a cdrom or a local folder (file:, copy:) is
passed over, with a line on stderr, where a network archive serves it too. A local folder alone is
taken as apt gives it; a cdrom alone is refused: a disc is no archive to fetch a source from. The
tool reads the entry apt names for that archive's index, and the other entries apt names for the
same URI and suite: the key (Signed-By, signed-by=) of the first of them that has one (apt checks
the archive's signature with it: two entries with different keys are an error of apt's), and the
options of the entry itself that a deb-src entry takes (Check-Valid-Until and the like as they are;
not the architectures, languages or index targets of binary packages, nor what adds to or takes
from them). Where those options say trusted=yes, apt checks no signature of the archive, for the
source as for the packages: the user's own choice, which a line on stderr states. A ".sources" file
is deb822 (stanzas separated by empty lines, "#" lines left out, a stanza of comments only not
counted), any other one-line.

It prints, on its first line, what to ask `apt-get source` for ("fftw3=3.3.10-1"), and then the
sources file holding the one deb-src entry: a deb822 stanza with the URI, suite and component as
apt gives them. apt's warnings ("W:" lines) go to stderr, each once, as do its notes.

Exit status 0 when it printed them; 2, with one line on stderr and nothing on stdout, when apt
cannot be run or fails (its error lines quoted, all of them), names no candidate, lists no archive
of it or a cdrom alone, or gives a record of another version, when an entry apt names cannot be
read or is no longer where apt read it, or when stdout is closed.
"""
import os
import re
import subprocess
import sys

PACKAGE = "libfftw3-dev"
POLICY = ["apt-cache", "policy", PACKAGE]
RECORD = ["apt-cache", "show", "--no-all-versions", PACKAGE]
INDEXTARGETS = ["apt-get", "indextargets", "--no-release-info"]
# The fields of a deb822 source entry that say what it is rather than how to fetch it.
ENTRY = ("types", "uris", "suites", "components", "enabled")
# Options of binary indexes only: the architectures, languages and index targets, set, added to or
# taken from (deb822 names, and the one-line names that stand for them). A deb-src entry takes none.
BINARY = (("arch", "architectures"), ("lang", "languages"), ("target", "targets"))
CHANGE = (("", ""), ("+", "-add"), ("-", "-remove"))
DEB822_NAME = {short + sign: name + change for short, name in BINARY for sign, change in CHANGE}
BINARY_ONLY = set(DEB822_NAME.values())
KEY = "signed-by"
# Schemes of archives on this machine rather than on a network.
LOCAL = ("file", "copy", "cdrom")
DUPLICATE = re.compile(r"W: Target .* \((.+)\) is configured multiple times in (.+:\d+) and "
                       r"(.+:\d+)$")


class Refusal(Exception):
    """What stops the tool, said in one line."""


def quoted(command):
    return "`" + " ".join(command) + "`"


def ask(command):
    """What apt prints for `command` in the C locale (its field names and messages then the ones
    read here): stdout, and the lines of stderr."""
    try:
        done = subprocess.run(command, capture_output=True, env=dict(os.environ, LC_ALL="C"))
    except OSError as error:
        raise Refusal(f"cannot run {quoted(command)}: {error.strerror}") from None
    said = done.stderr.decode("utf-8", "surrogateescape").splitlines()
    if done.returncode:
        errors = [line.strip() for line in said if line.startswith("E:")] or [
            line.strip() for line in said if line.strip()] or ["(it said nothing)"]
        raise Refusal(f"{quoted(command)} failed with status {done.returncode}: "
                      + "; ".join(errors))
    return done.stdout.decode("utf-8", "surrogateescape"), said


def stanzas(text):
    """Paragraphs of deb822 text as apt reads them, each a list of (lowercase name, [value
    lines]): "#" lines left out, an empty line ending a paragraph (a line of blanks does not),
    a paragraph of comments only not counted; "." on a continuation line is an empty line."""
    result, fields = [], []
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line:
            if fields:
                result.append(fields)
            fields = []
        elif line[0] in " \t":
            if fields and line.strip():
                value = line.strip()
                fields[-1][1].append("" if value == "." else value)
        else:
            name, _, value = line.partition(":")
            fields.append((name.strip().lower(), [value.strip()]))
    return result


def candidate(policy):
    """The candidate version in what `apt-cache policy PACKAGE` prints, and the index lines of its
    version block: the block of that version with the highest priority, the first of equals (the
    version lines start " *** " or five spaces, the version and its priority then, and a note in
    parentheses where there is one, as "(phased 50%)"; an index line seven spaces and a priority
    four wide)."""
    version, blocks = None, []
    for line in policy.splitlines():
        if line.strip().startswith("Candidate:"):
            version = line.partition(":")[2].strip()
            continue
        match = re.match(r"(?: \*\*\*|    ) (\S+) (-?\d+)(?: \(.*\))?$", line)
        if match:
            blocks.append((match.group(1), int(match.group(2)), []))
            continue
        match = re.match(r" {7} *-?\d+ (.+)$", line)
        if match and blocks:
            blocks[-1][2].append(match.group(1).strip())
    if version in (None, "(none)"):
        return None, []
    mine = [block for block in blocks if block[0] == version]
    return version, max(mine, key=lambda block: block[1])[2] if mine else []


def scheme(uri):
    return uri.partition(":")[0]


def apt_uri(uri):
    """A URI as apt writes it: "scheme:/path/" where it names no host, "scheme://host/path/"
    where it does (a cdrom's [label] is its host), ending in "/"."""
    name, _, rest = uri.partition(":")
    rest = rest[2:] if rest.startswith("//") else rest
    if not rest.startswith("/"):
        end = rest.find("]") + 1 if rest.startswith("[") else 0
        slash = rest.find("/", end)
        host, rest = (rest, "/") if slash < 0 else (rest[:slash], rest[slash:])
        return f"{name}://{host}{rest.rstrip('/')}/"
    return f"{name}:{rest.rstrip('/')}/"


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "surrogateescape")
    except OSError as error:
        raise Refusal(f"cannot read {path}, where apt names the entry of FFTW's archive: "
                      f"{error.strerror}") from None


class Entry:
    """A source entry apt names (FILE:N, the line of a one-line file or the stanza of a deb822
    one): its URIs and suites, and its options as (lowercase deb822 name, [value lines]), in
    its order."""

    def __init__(self, where):
        path, _, number = where.rpartition(":")
        self.where, number = where, int(number)
        text = read_text(path)
        if path.endswith(".sources"):
            found = stanzas(text)[number - 1:number]
            if not found:
                raise Refusal(f"apt names the entry {where}, but that file holds no stanza "
                              f"{number}; run apt again once the file is as apt read it")
            fields = dict(found[0])
            words = {name: " ".join(value).split() for name, value in fields.items()}
            self.uris, self.suites = words.get("uris", []), words.get("suites", [])
            self.options = [(name, value) for name, value in found[0] if name not in ENTRY]
            return
        lines = text.splitlines()
        line = lines[number - 1].split("#", 1)[0].strip() if number <= len(lines) else ""
        kind, _, rest = line.partition(" ")
        rest = rest.strip()
        self.options = []
        if rest.startswith("["):
            inside, _, rest = rest[1:].partition("]")
            for option in inside.split():
                match = re.match(r"([A-Za-z-]+?)([+-]?)=(.*)$", option)
                if match:
                    name = match.group(1).lower()
                    self.options.append((DEB822_NAME.get(name + match.group(2), name),
                                         [match.group(3)]))
        # A URI may hold bracketed words with spaces (cdrom:[Debian GNU/Linux ...]/).
        words = re.findall(r"\S*\[[^\]]*\]\S*|\S+", rest)
        if kind not in ("deb", "deb-src") or len(words) < 2:
            raise Refusal(f"apt names the entry {where}, but that line holds no source entry; "
                          "run apt again once the file is as apt read it")
        self.uris, self.suites = words[:1], words[1:2]

    def configures(self, uri, suite):
        return suite in self.suites and uri in (apt_uri(u) for u in self.uris)

    def key(self):
        return next((value for name, value in self.options if name == KEY), None)


def archive_entries(targets, chosen, warnings):
    """The entries that configure the chosen index's archive (its URI and suite), as apt names
    them: the chosen index's own first, then those of the archive's other indexes, then those apt
    warns configure one of its indexes again."""
    same = [t for t in targets if (t.get("repo-uri"), t.get("release"))
            == (chosen["repo-uri"], chosen["release"])]
    named = list(dict.fromkeys([chosen["sourcesentry"]] + [t["sourcesentry"] for t in same
                                                           if "sourcesentry" in t]))
    metakeys = {t.get("metakey") for t in same}
    again = []
    for match in filter(None, map(DUPLICATE.match, warnings)):
        pair = match.group(2), match.group(3)
        if match.group(1) in metakeys and (set(pair) & set(named)):
            again += [where for where in pair if where not in named + again]
    entries = [Entry(where) for where in named]
    # apt's warning names the index (its component and architecture) but not the suite: an
    # entry it names counts where it configures this URI and suite.
    return entries + [entry for entry in map(Entry, again)
                      if entry.configures(chosen["repo-uri"], chosen["release"])]


def deb_src(uri, suite, component, options):
    """The sources file of one deb-src entry, a deb822 stanza."""
    lines = ["Types: deb-src", f"URIs: {uri}", f"Suites: {suite}"]
    lines += [f"Components: {component}"] if component else []
    for name, value in options:
        label = "-".join(part[:1].upper() + part[1:] for part in name.split("-"))
        lines.append(f"{label}: {value[0]}".rstrip())
        lines += [" " + (line or ".") for line in value[1:]]
    return "\n".join(lines) + "\n"


def derive():
    """What the tool prints, and the lines for stderr: apt's warnings, each once, and notes."""
    policy, said = ask(POLICY)
    version, indexes = candidate(policy)
    if version is None:
        raise Refusal(f"apt names no candidate of {PACKAGE} ({quoted(POLICY)}): no archive apt "
                      "has lists of carries it; configure one of the system's archives and run "
                      "apt-get update")
    if not indexes:
        raise Refusal(f"{quoted(POLICY)} names the candidate {version} but no index line under "
                      "it in its version table, a form of its answer this tool does not read")
    listing, warnings = ask(INDEXTARGETS)
    said += warnings
    targets = [{name: " ".join(value) for name, value in fields} for fields in stanzas(listing)]
    by_index = {t["description"]: t for t in targets
                if {"description", "repo-uri", "release", "sourcesentry"} <= t.keys()}
    serving = [by_index[index] for index in indexes if index in by_index]
    if not serving:
        raise Refusal(f"{quoted(POLICY)} names the candidate {version} in "
                      + ", ".join(indexes) + f", none of them an archive {quoted(INDEXTARGETS)} "
                      "lists (where an archive carries it, apt-get update fetches its lists)")
    network = [t for t in serving if scheme(t["repo-uri"]) not in LOCAL]
    chosen = (network or serving)[0]
    if scheme(chosen["repo-uri"]) == "cdrom":
        raise Refusal(f"{PACKAGE} {version} comes from a cdrom alone ({chosen['repo-uri']}, "
                      f"{chosen['sourcesentry']}), and no source is fetched from a disc: "
                      "configure a network archive that serves it and run apt-get update")
    notes = [f"note: passing over {t['description']}, a cdrom or local folder, for "
             f"{chosen['description']}, which serves {PACKAGE} {version} too"
             for t in serving if network and t not in network]
    record, told = ask(RECORD)
    said += told
    fields = {name: " ".join(value) for name, value in (stanzas(record) or [[]])[0]}
    if fields.get("version") != version:
        raise Refusal(f"{quoted(RECORD)} gives version {fields.get('version', '(none)')}, not "
                      f"the candidate {version} that {quoted(POLICY)} names")
    source = re.match(r"(\S+)(?:\s*\((\S+)\))?$", fields.get("source", fields.get("package", "")))
    if not source:
        raise Refusal(f"{quoted(RECORD)} names no source package of {PACKAGE} {version}")
    request = f"{source.group(1)}={source.group(2) or version}"
    entries = archive_entries(targets, chosen, warnings)
    options = [(name, value) for name, value in entries[0].options
               if name not in BINARY_ONLY and name != KEY]
    key = next((entry.key() for entry in entries if entry.key()), None)
    options += [(KEY, key)] if key else []
    if any(name == "trusted" and " ".join(value).lower() == "yes" for name, value in options):
        notes.append(f"note: {entries[0].where} says trusted=yes for {chosen['repo-uri']} "
                     f"{chosen['release']}: apt checks no signature of it, for the source as for "
                     "the packages (that entry's own choice)")
    notes = list(dict.fromkeys(line.strip() for line in said if line.startswith("W:"))) + notes
    return request + "\n" + deb_src(chosen["repo-uri"], chosen["release"],
                                    chosen.get("component", ""), options), notes


def main():
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__)
        return 0
    if sys.argv[1:]:
        print("usage: apt_sources.py (it takes no arguments: it asks apt)", file=sys.stderr)
        return 2
    try:
        if sys.stdout is None:
            raise Refusal("stdout is closed: nothing to print the entry to")
        text, notes = derive()
        for note in notes:
            print(note, file=sys.stderr)
        try:
            sys.stdout.buffer.write(text.encode("utf-8", "surrogateescape"))
            sys.stdout.flush()
        except OSError as error:
            # Python would flush again at exit, and fail with a traceback: stdout is dropped.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            raise Refusal(f"cannot write to stdout: {error.strerror}") from None
    except Refusal as refusal:
        print(f"error: {refusal}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
