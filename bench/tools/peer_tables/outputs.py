"""What the tables' tools write, each written here or refused in one line that names it (Refused,
as inputs.py refuses what they read): a folder made for files, a file's text or bytes, and their
standard output, refused where it is closed or a pipe whose reader has gone."""
import os
import select
import sys

from .inputs import Refused


def folder(path):
    """path, made a folder (with its parents) where it is not one yet."""
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise Refused(f"{path}: cannot be made a folder: {e.strerror}") from None
    return path


def write(path, data, mode="w"):
    """data written to the file path: text (UTF-8, "\\n" ends a line), or bytes where mode has
    "b"; mode "a" appends."""
    text = {} if "b" in mode else {"encoding": "utf-8", "newline": "\n"}
    try:
        with open(path, mode, **text) as f:
            f.write(data)
    except OSError as e:
        raise Refused(f"{path}: cannot be written: {e.strerror}") from None


def printing(main, what):
    """The status of main(), which prints `what` on stdout: refused before it runs where stdout is
    closed or a pipe with no reader, and where the reader goes while it prints."""
    if sys.stdout is None:
        raise Refused(f"stdout is closed: nothing to print {what} to")
    if no_reader(sys.stdout.fileno()):
        raise Refused(f"stdout has no reader: nothing to print {what} to")
    try:
        try:
            return main()
        finally:
            sys.stdout.flush()
    except BrokenPipeError:
        # Python would flush again at its exit, and fail with a traceback: stdout is dropped.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        raise Refused(f"stdout has no reader: nothing to print {what} to") from None


def no_reader(fd):
    """Whether the file descriptor fd is a pipe whose reader has gone (bench/tools/outputs.sh asks
    it of the bash steps' stdout)."""
    poll = select.poll()
    poll.register(fd, select.POLLOUT)
    return any(event & (select.POLLERR | select.POLLHUP) for _, event in poll.poll(0))
