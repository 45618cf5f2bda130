# What the bash steps of bench/tools write to, checked before they do any work: their standard
# output, and the folders they make. Sourced by fetch_fftw_source.sh, build_fftw_sse2.sh and
# run_tables.sh: it sets outputs_tools, the folder it lies in, and defines functions.
outputs_tools=$(cd "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)

# check_stdout WHAT: exits with status 2 and one line on stderr where stdout is closed, or a pipe
# whose reader has gone: WHAT (the source's path, the build's progress) would be lost.
check_stdout() {
  local reader=0
  if [[ ! -e /dev/fd/1 ]]; then
    echo "error: stdout is closed: nothing to print $1 to" >&2
    exit 2
  fi
  # Status 3: the pipe's reader has gone (peer_tables/outputs.py tells, as for the tables).
  python3 -B -c 'import sys
sys.path.insert(0, sys.argv[1])
from peer_tables import outputs
sys.exit(3 * outputs.no_reader(1))' "$outputs_tools" || reader=$?
  if ((reader == 3)); then
    echo "error: stdout has no reader: nothing to print $1 to" >&2
    exit 2
  fi
}

# folder_fault PATH: why the folder PATH cannot be made or written in, on stdout: PATH, or the
# nearest of its parents that is there, is not a folder or cannot be written in. Status 1, and
# nothing printed, where it can. Nothing is made.
folder_fault() {
  local at=$1
  while [[ ! -e $at && ! -L $at ]]; do at=$(dirname -- "$at"); done
  if [[ ! -d $at ]]; then
    [[ $at == "$1" ]] && echo "not a folder" || echo "$at is not a folder"
  elif [[ ! -w $at ]]; then
    echo "$at cannot be written in"
  else
    return 1
  fi
}
