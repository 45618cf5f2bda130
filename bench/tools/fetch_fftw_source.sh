#!/usr/bin/env bash
# Fetches the source of the FFTW this machine's apt installs into FOLDER, unpacked, and prints the
# unpacked tree's path (the last line of stdout; what apt says goes to stderr). The fetch step of
# bench/tools/build_fftw_sse2.sh, which a user can run alone.
#
#   bench/tools/fetch_fftw_source.sh FOLDER
#
# What it asks of apt. bench/tools/apt_sources.py asks the machine's apt (the configuration
# APT_CONFIG and Dir::Etc name, read-only, from the lists the last apt-get update fetched) which
# archive serves the candidate of libfftw3-dev, which entry configures it, and the candidate's
# source version, and gives a deb-src entry of that one archive, with the key of its entry. The
# step then fetches through a configuration of its own in FOLDER/apt: that sources file alone,
# lists and caches of its own, and no update hooks, read after the machine's configuration
# (`apt-get -c FOLDER/apt/apt.conf`), so the keyrings, proxies and Acquire options are the
# machine's, and apt checks the archive's signature as it always does. `apt-get update` fetches
# the archive's Sources index into FOLDER/apt/lists, and `apt-get source --only-source
# NAME=VERSION` the candidate's own source version (not the newest one the entry's archive or
# another deb-src entry carries) into FOLDER, which it unpacks with dpkg-source (dpkg-dev).
#
# What it writes: nothing outside FOLDER. The machine's sources, lists and caches stay as they
# are; the one thing it changes there is to remove the file an earlier version of
# build_fftw_sse2.sh added to apt's sources.list.d (torvel-fftw-deb-src.sources, this project's
# own), saying so, since with it every apt command can fail. Root is not needed but to remove
# that file.
#
# Exit status 2 with apt_sources.py's one line where apt names no archive of FFTW or cannot be
# asked (nothing fetched), apt's status where it fails to fetch.
set -euo pipefail

if [[ $# -ne 1 || -z $1 ]]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p -- "$1"
folder=$(cd -- "$1" && pwd)
if [[ $folder == *'"'* ]]; then
  echo "error: $folder holds a '\"', which an apt configuration file cannot name" >&2
  exit 2
fi

# The sources folder of the apt this asks (APT_CONFIG, Dir::Etc), where an earlier version of
# build_fftw_sse2.sh added its file.
parts=
eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
old=${parts%/}/torvel-fftw-deb-src.sources
if [[ -n $parts && -e $old ]]; then
  rm -f -- "$old"
  echo "removed $old, which an earlier version of bench/tools/build_fftw_sse2.sh wrote" >&2
fi

# The request ("fftw3=3.3.10-1") on the first line, the sources file after it.
answer=$(python3 "$root/bench/tools/apt_sources.py") || exit
request=${answer%%$'\n'*}
entry=${answer#*$'\n'}

own=$folder/apt
mkdir -p "$own/sources.list.d" "$own/lists/partial" "$own/cache/archives/partial"
rm -f "$own"/sources.list.d/*
name=fftw.list
[[ $entry == Types:* ]] && name=fftw.sources
printf '%s\n' "$entry" >"$own/sources.list.d/$name"
cat >"$own/apt.conf" <<EOF
// The apt configuration of bench/tools/fetch_fftw_source.sh, read after the machine's: the
// deb-src entry of FFTW's archive alone, lists and caches of this folder, no update hooks.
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
echo "fetching $request from:" >&2
sed 's/^/  /' "$own/sources.list.d/$name" >&2

apt-get -c "$own/apt.conf" update >&2
(cd "$folder" && apt-get -c "$own/apt.conf" source --only-source "$request") >&2

# dpkg-source unpacks NAME_VERSION.dsc into NAME-UPSTREAM: the version less its epoch and its
# Debian revision.
version=${request#*=}
version=${version#*:}
tree=$folder/${request%%=*}-${version%-*}
if [[ ! -d $tree ]]; then
  echo "error: apt-get source left no folder $tree" >&2
  exit 1
fi
echo "$tree"
