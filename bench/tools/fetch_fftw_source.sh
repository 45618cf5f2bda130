#!/usr/bin/env bash
# Fetches the source of the FFTW this machine's apt installs into FOLDER, unpacked, and prints the
# unpacked tree's path (the only line of stdout; what apt says goes to stderr). The fetch step of
# bench/tools/build_fftw_sse2.sh, which a user can run alone.
#
#   bench/tools/fetch_fftw_source.sh FOLDER
#
# What it asks of apt. bench/tools/apt_sources.py asks the machine's apt (the configuration
# APT_CONFIG and Dir::Etc name, read-only, from the lists the last apt-get update fetched) which
# archive serves the candidate of libfftw3-dev, which entry configures it, and the candidate's
# source version, and gives a deb-src entry of that one archive, with the key and options of its
# entry. The step then fetches through a configuration of its own in a new temporary folder: that
# sources file alone, empty lists and caches of its own, and no update hooks, read after the
# machine's configuration (`apt-get -c TEMP/apt.conf`), so the keyrings, proxies and Acquire
# options are the machine's, and apt checks the archive's signature as it always does (not where
# the entry says trusted=yes: apt_sources.py says so). `apt-get update --error-on=any` fetches the
# archive's Sources index, and `apt-get source --only-source NAME=VERSION` the candidate's own
# source version (not the newest one the entry's archive or another deb-src entry carries), which
# it unpacks with dpkg-source (dpkg-dev); the tree is then moved into FOLDER. Nothing of an earlier
# run is taken: no lists, no download, no tree.
#
# What it writes: the tree in FOLDER, which it makes then, and the temporary folder (under TMPDIR,
# open to apt's downloading user, so that apt downloads as that user), removed at its exit. The
# machine's sources, lists and caches stay as they are; the one thing it changes there is to
# remove the file an earlier version of build_fftw_sse2.sh added to apt's sources.list.d
# (torvel-fftw-deb-src.sources, this project's own), saying so; a user who may not remove it is
# told to, as root.
#
# Exit status 0 with the path printed (0 too for -h and --help, which print this text); 2 with one
# line on stderr, nothing fetched and nothing made, where stdout is closed or has no reader
# (bench/tools/outputs.sh checks it), an argument is not one FOLDER, FOLDER could not be made (a
# file on its way, a folder it may not write in), FOLDER already holds the tree this run would
# unpack, apt names no archive of FFTW or a cdrom alone or cannot be asked (apt_sources.py's line),
# or the archive has no Sources index; apt's status where it fails to fetch; 1 where the path
# cannot be written at the end.
set -euo pipefail

# The tree's path on stdout is all a caller takes: where stdout is closed, or a pipe whose reader
# has gone, the fetch would be lost at its very end, so that is refused first, and again once apt
# has answered, before anything is fetched (a reader that goes during the fetch is met at the end).
source "$(dirname -- "$0")/outputs.sh"
check_stdout "the source's path"

usage="usage: $0 FOLDER"
case ${1-} in
  -h | --help)
    echo "$usage"
    sed -n '2,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p}' "$0"
    exit 0 ;;
  -*)
    echo "error: $1 is no option of this step, which takes one FOLDER (a folder of that name is" \
         "./$1)" >&2
    exit 2 ;;
esac
if [[ $# -ne 1 || -z $1 ]]; then
  echo "$usage" >&2
  exit 2
fi

# Absolute before any cd, so that every apt call reads the same configuration.
folder=$(realpath -m -- "$1")
if [[ -n ${APT_CONFIG:-} ]]; then
  APT_CONFIG=$(realpath -m -- "$APT_CONFIG")
  export APT_CONFIG
fi
# FOLDER is made only once the tree is fetched: one that could not be is refused now.
if fault=$(folder_fault "$folder"); then
  echo "error: $folder: $fault" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)

# The sources folder of the apt this asks (APT_CONFIG, Dir::Etc), where an earlier version of
# build_fftw_sse2.sh added its file: a second deb-src entry of the archive, which every apt-get
# update fetches the Sources index of, and which makes apt fail once the archive's key differs
# from it.
parts=
eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
old=${parts%/}/torvel-fftw-deb-src.sources
if [[ -n $parts && -e $old ]]; then
  if ! rm -f -- "$old" 2>/dev/null; then
    echo "error: remove $old as root (rm $old): an earlier version of" \
         "bench/tools/build_fftw_sse2.sh added it, and apt fails with it once the archive's key" \
         "differs from its own" >&2
    exit 2
  fi
  echo "removed $old, which an earlier version of bench/tools/build_fftw_sse2.sh wrote" >&2
fi

# The request ("fftw3=3.3.10-1") on the first line, the sources file after it.
answer=$(python3 "$root/bench/tools/apt_sources.py") || exit
request=${answer%%$'\n'*}
entry=${answer#*$'\n'}

# dpkg-source unpacks NAME_VERSION.dsc into NAME-UPSTREAM: the version less its epoch and its
# Debian revision. apt-get source would take a tree of that name as it is, unpacking nothing.
version=${request#*=}
version=${version#*:}
tree=${request%%=*}-${version%-*}
if [[ -e $folder/$tree || -L $folder/$tree ]]; then
  echo "error: $folder/$tree is there already, not unpacked by this run: remove it, or name" \
       "another FOLDER" >&2
  exit 2
fi

check_stdout "the source's path"
own=$(mktemp -d "${TMPDIR:-/tmp}/fetch_fftw_source.XXXXXX")
trap 'rm -rf -- "$own"' EXIT
# A step stopped by a signal still removes its folder: exit runs the EXIT trap, a signal alone
# would not.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
if [[ $own == *'"'* ]]; then
  echo "error: the temporary folder $own holds a '\"', which an apt configuration file cannot" \
       "name: set TMPDIR to another folder" >&2
  exit 2
fi
# apt downloads as its own user (APT::Sandbox::User, _apt) where it is root: that user must reach
# the lists folder and write in the download folder.
chmod 755 "$own"
for sub in sources.list.d lists cache download; do
  mkdir -m 755 "$own/$sub"
done
name=fftw.sources
printf '%s\n' "$entry" >"$own/sources.list.d/$name"
conf=$own/apt.conf
cat >"$conf" <<EOF
// The apt configuration of bench/tools/fetch_fftw_source.sh, read after the machine's: the
// deb-src entry of FFTW's archive alone, empty lists and caches of its own, no update hooks.
Dir::Etc::SourceList "$own/sources.list.d/none";
Dir::Etc::SourceParts "$own/sources.list.d";
Dir::State::Lists "$own/lists";
Dir::Cache "$own/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
EOF
user=
eval "$(apt-config -c "$conf" shell user APT::Sandbox::User)"
if ((EUID == 0)) && [[ -n $user && $user != root ]] && id -u -- "$user" >/dev/null 2>&1; then
  chown -- "$user" "$own/download"
fi
# Any index that fails to download is an error, not a warning that leaves the lists as they were.
status=0
apt-get -c "$conf" update --error-on=any >"$own/update.out" 2>"$own/update.err" || status=$?
# apt lists an index target with its release information only where it fetched the index: none
# for the deb-src entry where the archive's Release file names no Sources index (apt's own warning,
# "Skipping acquire of configured file", then blames the entry, and apt-get source the user's
# sources.list).
if ((status == 0)); then
  sources=$(apt-get -c "$conf" indextargets --format '$(FILENAME)' 'Target-Of: deb-src')
  if [[ -z $sources ]]; then
    uri=$(sed -n 's/^URIs: //p' <<<"$entry")
    suite=$(sed -n 's/^Suites: //p' <<<"$entry")
    echo "error: $uri $suite, the archive apt installs libfftw3-dev from, has no Sources index" \
         "(its Release file names none): no source of $request to fetch there" >&2
    exit 2
  fi
fi
echo "fetching $request from:" >&2
sed 's/^/  /' "$own/sources.list.d/$name" >&2
cat "$own/update.out" "$own/update.err" >&2
((status == 0)) || exit "$status"
(cd "$own/download" && apt-get -c "$conf" source --only-source "$request") >&2

if [[ ! -d $own/download/$tree ]]; then
  echo "error: apt-get source left no folder $tree" >&2
  exit 1
fi
mkdir -p -- "$folder"
mv -T -- "$own/download/$tree" "$folder/$tree"
# A reader gone during the fetch: the write fails rather than killing the step silently.
trap '' PIPE
if ! echo "$folder/$tree" 2>/dev/null; then
  echo "error: cannot write $folder/$tree to stdout, where the caller reads it" >&2
  exit 1
fi
