#!/usr/bin/env python3
"""What bench/tools/fetch_fftw_source.sh does around apt_sources.py's answer, on fake apt-config,
apt-cache and apt-get commands first on the path (the machine's apt is neither asked nor touched,
nothing is fetched): each row starts the step as an earlier run, a caller or an archive leaves it
to start, on one archive that apt names. The fake apt answers as apt 2.6.1 does where that matters:
an update whose key is wrong fails on empty lists, and only warns where lists of an earlier update
are there; an archive whose Release file names no Sources index gets none, and `indextargets` then
lists no source target; `apt-get source` keeps a tree already unpacked; a relative APT_CONFIG is
read from the folder apt runs in; as root, a download folder apt's user cannot write in is warned
of. Status, stdout and stderr are compared exactly, and what is left: FOLDER's files (nothing made
where the step refuses or apt fails), no temporary folder, and whether the step ran apt-get update
and apt-get source.

Nothing here depends on where the checkout or TMPDIR lies, their modes, or the user: as root, each
row runs in a folder apt's downloading user and `nobody` may reach (TMPDIR's, or else the first
of /tmp, /var/tmp and /dev/shm they reach), and the row run as `nobody` starts a copy of the step
made there, in a folder and with a TMPDIR of that user's own; where no such folder is, that row is
skipped saying why, and the fetching rows expect apt's warning of an unsandboxed download where
its user reaches none."""
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from apt_sources_test import BOOKWORM, DEBIAN, KEY, VERSION, answers, target  # noqa: E402
import standard_output  # noqa: E402

STEP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                     "bench", "tools", "fetch_fftw_source.sh"))
TREE = "fftw3-3.3.10"
OLD = "torvel-fftw-deb-src.sources"
RELEASE = f"{DEBIAN} bookworm InRelease"
# apt's own answers for the archive's one entry.
SOURCES = {"sources.list": f"deb [signed-by={KEY}] {DEBIAN} bookworm main\n"}
APT = answers([(VERSION, 500, [(500, BOOKWORM)])],
              [target(DEBIAN, "bookworm", "main", "sources.list:1")])

# A fake apt command: what it was asked goes to the log, its answers come from the world's file.
FAKE = """\
#!{python} -S
import json, os, pwd, re, sys
with open({world!r}) as f:
    world = json.load(f)
name, args = os.path.basename(sys.argv[0]), sys.argv[1:]
conf = None
if args[:1] == ["-c"]:
    conf, args = args[1], args[2:]
question = " ".join([name] + args)
with open(world["log"], "a") as log:
    log.write(question + "\\n")


def say(out="", err="", status=0):
    sys.stdout.write(out)
    sys.stdout.flush()
    sys.stderr.write(err)
    sys.exit(status)


if os.environ.get("APT_CONFIG") and not os.access(os.environ["APT_CONFIG"], os.R_OK):
    sys.stderr.write(f"W: Unable to read {{os.environ['APT_CONFIG']}} - RealFileExists (2: No "
                     "such file or directory)\\n")
    sys.stderr.flush()
if question in world["answers"]:
    if os.environ.get("LC_ALL") != "C":
        say(err=f"E: {{question}} asked in {{os.environ.get('LC_ALL')}}\\n", status=100)
    say(*world["answers"][question])
if question == "apt-config shell parts Dir::Etc::sourceparts/d":
    say(f"parts='{{world['parts']}}/'\\n")
if question == "apt-config shell user APT::Sandbox::User":
    say(f"user='{{world['user']}}'\\n")
lists = conf and re.search(r'Dir::State::Lists "(.*)";', open(conf).read()).group(1)
index = lists and os.path.join(lists, "archive.example_debian_dists_bookworm_main_source_Sources")
if question == "apt-get update --error-on=any":
    if world["key"] == "wrong" and os.listdir(lists):
        say(err=world["stale"])
    if world["key"] == "wrong":
        say(world["failed"], world["unsigned"], 100)
    open(os.path.join(lists, "archive.example_debian_dists_bookworm_InRelease"), "w").close()
    if world["sources"]:
        open(index, "w").close()
        say(world["update"], world["warning"])
    say(world["update"], world["skipping"])
if question == "apt-get indextargets --format $(FILENAME) Target-Of: deb-src":
    say(index + "\\n" if os.path.exists(index) else "")
if question == "apt-get source --only-source fftw3={version}":
    if not os.path.exists(index):
        say("Reading package lists...\\n",
            "E: You must put some 'deb-src' URIs in your sources.list\\n", 100)
    err = ""
    try:
        user = pwd.getpwnam(world["user"])
    except KeyError:
        user = None
    # apt's check, as root, that its user may write in the download folder and reach it.
    path, need = os.getcwd(), 7
    while user and os.geteuid() == 0 and path != "/":
        mode = os.stat(path)
        bits = (mode.st_mode >> 6 if mode.st_uid == user.pw_uid else
                mode.st_mode >> 3 if mode.st_gid == user.pw_gid else mode.st_mode) & 7
        if bits & need != need:
            err = world["unsandboxed"]
        path, need = os.path.dirname(path), 1
    if os.path.exists("{tree}"):
        say(world["source"] + world["skipping unpack"], err)
    os.mkdir("{tree}")
    with open("{tree}/configure", "w") as f:
        f.write("fetched\\n")
    say(world["source"] + world["unpacking"], err)
say(err=f"E: the fake apt was asked {{question}}\\n", status=100)
"""

WORLD = {
    "user": "_apt", "key": "right", "sources": True,
    "update": f"Get:1 {RELEASE} [151 kB]\nGet:2 {DEBIAN} bookworm/main Sources [9,496 kB]\n"
              "Fetched 9,647 kB in 1s (9,612 kB/s)\nReading package lists...\n",
    "warning": f"W: {DEBIAN}/dists/bookworm/InRelease: Key is stored in legacy trusted.gpg keyring "
               "(/etc/apt/trusted.gpg), see the DEPRECATION section in apt-key(8) for details.\n",
    "skipping": "W: Skipping acquire of configured file 'main/source/Sources' as repository "
                f"'{RELEASE}' does not seem to provide it (sources.list entry misspelt?)\n",
    "failed": f"Get:1 {RELEASE} [151 kB]\nErr:1 {RELEASE}\n  The following signatures couldn't be "
              "verified because the public key is not available: NO_PUBKEY 6ED0E7B82643E131\n"
              "Reading package lists...\n",
    "unsigned": f"W: GPG error: {RELEASE}: The following signatures couldn't be verified because "
                "the public key is not available: NO_PUBKEY 6ED0E7B82643E131\n"
                f"E: The repository '{RELEASE}' is not signed.\n",
    "stale": "W: An error occurred during the signature verification. The repository is not "
             f"updated and the previous index files will be used. GPG error: {RELEASE}: The "
             "following signatures couldn't be verified because the public key is not "
             "available: NO_PUBKEY 6ED0E7B82643E131\n",
    "source": "Reading package lists...\nNeed to get 4,161 kB of source archives.\n"
              f"Get:1 {DEBIAN} bookworm/main fftw3 {VERSION} (dsc) [2,771 B]\n",
    "unpacking": f"dpkg-source: info: extracting fftw3 in {TREE}\n",
    "skipping unpack": f"Skipping unpack of already unpacked source in {TREE}\n",
    "unsandboxed": f"W: Download is performed unsandboxed as root as file 'fftw3_{VERSION}.dsc' "
                   "couldn't be accessed by user '_apt'. - pkgAcquire::Run (13: Permission "
                   "denied)\n",
}
FETCHING = textwrap.dedent(f"""\
    fetching fftw3={VERSION} from:
      Types: deb-src
      URIs: {DEBIAN}/
      Suites: bookworm
      Components: main
      Signed-By: {KEY}
    """)
FETCHED = FETCHING + WORLD["update"] + WORLD["warning"] + WORLD["source"] + WORLD["unpacking"]
HELP = "".join(line[2:] or "\n" for line in (open(STEP).read().split("\nset -euo")[0] + "\n")
               .splitlines(True)[1:])

# (name, how the step starts, status, stdout, stderr, FOLDER's files after it, whether it ran
# apt-get update and apt-get source). In the texts, {root} is the folder the step starts in,
# {folder} FOLDER, {parts} apt's sources folder and {unsandboxed} apt's warning of a download it
# could not give its user, where the row's TMPDIR makes it so.
ROWS = [
    ("a new FOLDER: the tree fetched now, apt's warning shown",
     {}, 0, "{folder}/" + TREE + "\n", FETCHED, {f"{TREE}/configure": "fetched\n"},
     ["update", "source"]),
    ("FOLDER holding the tree already: refused, apt-get source would keep it",
     {"tree": "old\n"}, 2, "",
     f"error: {{folder}}/{TREE} is there already, not unpacked by this run: remove it, or name "
     "another FOLDER\n", {f"{TREE}/configure": "old\n"}, []),
    ("an earlier run's lists and a wrong key now: apt's failure, as on new lists",
     {"lists": True, "key": "wrong"}, 100, "", FETCHING + WORLD["failed"] + WORLD["unsigned"],
     {"apt/lists/archive.example_debian_dists_bookworm_InRelease": ""}, ["update"]),
    ("stdout closed",
     {"stdout": "closed"}, 2, "",
     "error: stdout is closed: nothing to print the source's path to\n", None, []),
    ("stdout a pipe whose reader has gone",
     {"stdout": "no reader"}, 2, "",
     "error: stdout has no reader: nothing to print the source's path to\n", None, []),
    ("--help: the usage, no folder of that name",
     {"args": ["--help"]}, 0, f"usage: {STEP} FOLDER\n" + HELP, "", None, []),
    ("a FOLDER under a file: refused, as it could not be made once the tree is fetched",
     {"folder": "sources.list/FOLDER"}, 2, "",
     "error: {root}/sources.list/FOLDER: {root}/sources.list is not a folder\n", None, []),
    ("an option: refused, no folder of that name",
     {"args": ["-x"]}, 2, "",
     "error: -x is no option of this step, which takes one FOLDER (a folder of that name is "
     "./-x)\n", None, []),
    ("a TMPDIR apt's user cannot reach: as root apt downloads unsandboxed, and says so",
     {"tmpdir": "private"}, 0, "{folder}/" + TREE + "\n", FETCHED + "{unsandboxed}",
     {f"{TREE}/configure": "fetched\n"}, ["update", "source"]),
    ("a relative APT_CONFIG: read by every apt call, in every folder",
     {"apt_config": True}, 0, "{folder}/" + TREE + "\n", FETCHED,
     {f"{TREE}/configure": "fetched\n"}, ["update", "source"]),
    ("an archive without a Sources index: refused, nothing fetched but its Release file",
     {"sources": False}, 2, "",
     f"error: {DEBIAN}/ bookworm, the archive apt installs libfftw3-dev from, has no Sources "
     f"index (its Release file names none): no source of fftw3={VERSION} to fetch there\n",
     None, ["update"]),
    ("a user who may not remove an earlier version's file: what to remove, as root, and why",
     {"old": True}, 2, "",
     f"error: remove {{parts}}/{OLD} as root (rm {{parts}}/{OLD}): an earlier version of "
     "bench/tools/build_fftw_sse2.sh added it, and apt fails with it once the archive's key "
     "differs from its own\n", None, []),
]


def reaches(user, folder):
    """Whether `user` (a name) may enter `folder`, as the kernel decides: asked by running `cd` as
    that user (only root may start one); True where there is no such user, or the test is not
    root (then nothing runs as another user, and apt downloads as the caller)."""
    try:
        who = pwd.getpwnam(user)
    except KeyError:
        return True
    if os.geteuid() != 0:
        return True
    return subprocess.run([shutil.which("setpriv"), f"--reuid={who.pw_uid}",
                           f"--regid={who.pw_gid}", "--clear-groups", "sh", "-c", 'cd -- "$1"',
                           "sh", folder], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def shared_place():
    """The folder the rows make theirs in: the first of TMPDIR's, /tmp, /var/tmp and /dev/shm that
    apt's downloading user and `nobody` both reach, or else TMPDIR's."""
    for place in (tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm"):
        if (os.path.isdir(place) and os.access(place, os.W_OK | os.X_OK)
                and all(reaches(user, place) for user in (WORLD["user"], "nobody"))):
            return place
    return tempfile.gettempdir()


def files(folder):
    """FOLDER's files and their text, or None where there is no FOLDER."""
    if not os.path.isdir(folder):
        return None
    found = {}
    for where, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(where, name)) as f:
                found[os.path.relpath(os.path.join(where, name), folder)] = f.read()
    return found


def run(root, how):
    """The step started in `root` as `how` says: its status, stdout and stderr, FOLDER's files,
    what else is left in `root` (it starts there) and in its TMPDIR, and which of apt-get update
    and apt-get source it ran."""
    os.chmod(root, 0o755)  # apt's user, and another user, reach in
    folder, parts, temporary = (os.path.join(root, name)
                                for name in (how.get("folder", "FOLDER"), "parts", "tmp"))
    for name, text in SOURCES.items():
        with open(os.path.join(root, name), "w") as f:
            f.write(text)
    os.makedirs(parts)
    os.makedirs(temporary)
    if "tree" in how:
        os.makedirs(os.path.join(folder, TREE))
        with open(os.path.join(folder, TREE, "configure"), "w") as f:
            f.write(how["tree"])
    if how.get("lists"):
        # Where an earlier version of the step kept its lists.
        os.makedirs(os.path.join(folder, "apt", "lists"))
        open(os.path.join(folder, "apt", "lists",
                          "archive.example_debian_dists_bookworm_InRelease"), "w").close()
    log = os.path.join(root, "log")
    open(log, "w").close()
    os.chmod(log, 0o666)
    world = dict(WORLD, log=log, parts=parts, key=how.get("key", "right"),
                 sources=how.get("sources", True),
                 answers={question: [out.replace("{root}", root), err.replace("{root}", root),
                                     status] for question, (out, err, status) in APT.items()})
    with open(os.path.join(root, "world.json"), "w") as f:
        json.dump(world, f)
    command, python = [STEP] + how.get("args", [folder]), sys.executable
    if how.get("tmpdir") == "private":
        temporary = os.path.join(root, "private")
        os.mkdir(temporary, 0o700)
    if how.get("old"):
        open(os.path.join(parts, OLD), "w").close()
        os.chmod(parts, 0o555)
        if os.geteuid() == 0:
            # Root may remove it whatever the folder's mode: the step runs as another user, from
            # a copy of the step and what it reads that this user reaches (the checkout may lie
            # where only root may enter), in a folder and with a TMPDIR of its own, and its fake
            # apt under Debian's python3, which any user may run.
            nobody = pwd.getpwnam("nobody")
            copy = os.path.join(root, "checkout", "bench", "tools")
            shutil.copytree(os.path.dirname(STEP), copy,
                            ignore=shutil.ignore_patterns("figures", "__pycache__"))
            command = [shutil.which("setpriv"), f"--reuid={nobody.pw_uid}",
                       f"--regid={nobody.pw_gid}", "--clear-groups",
                       os.path.join(copy, "fetch_fftw_source.sh")] + command[1:]
            for own in (root, temporary):  # the user's own folder, where FOLDER is made
                os.chown(own, nobody.pw_uid, nobody.pw_gid)
            python = "/usr/bin/python3"
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    for name in ("apt", "apt-config", "apt-cache", "apt-get"):
        with open(os.path.join(bin_dir, name), "w") as f:
            f.write(FAKE.format(python=python, world=os.path.join(root, "world.json"),
                                version=VERSION, tree=TREE))
        os.chmod(os.path.join(bin_dir, name), 0o755)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], TMPDIR=temporary)
    env.pop("APT_CONFIG", None)
    if how.get("apt_config"):
        with open(os.path.join(root, "apt.conf"), "w") as f:
            f.write("// a user's own configuration\n")
        env["APT_CONFIG"] = "apt.conf"
    status, out, err = standard_output.run(command, how.get("stdout"), env=env, cwd=root)
    with open(log) as f:
        asked = [line.split()[1] for line in f
                 if line.split()[:2] in (["apt-get", "update"], ["apt-get", "source"])]
    made = ({"FOLDER", "parts", "tmp", "private", "checkout", "log", "world.json", "bin",
             "apt.conf"} | set(SOURCES))
    return (status, out, err, files(folder),
            sorted(set(os.listdir(root)) - made) + os.listdir(temporary), asked)


class Step(unittest.TestCase):
    def test_rows(self):
        place = shared_place()
        apt_reaches, nobody_reaches = (reaches(user, place) for user in (WORLD["user"], "nobody"))
        as_root = os.geteuid() == 0
        for name, how, status, out, err, left, asked in ROWS:
            with self.subTest(name):
                if how.get("old") and not nobody_reaches:
                    reason = f"nobody reaches no folder here to run the step in ({place} neither)"
                    print(f"skipped: {name}: {reason}", file=sys.stderr)
                    self.skipTest(reason)
                # As root, apt says it downloads unsandboxed where its user cannot reach the
                # step's TMPDIR: in the row that makes it so, and in every row that fetches where
                # no folder here is reached.
                if "source" in asked and "{unsandboxed}" not in err:
                    err += "{unsandboxed}"
                warned = as_root and (how.get("tmpdir") == "private" or not apt_reaches)
                with tempfile.TemporaryDirectory(dir=place) as root:
                    places = {"root": root, "folder": os.path.join(root, "FOLDER"),
                              "parts": os.path.join(root, "parts"),
                              "unsandboxed": WORLD["unsandboxed"] if warned else ""}
                    self.assertEqual(run(root, how), (status, out.format(**places),
                                                      err.format(**places), left, [], asked))


if __name__ == "__main__":
    unittest.main()
