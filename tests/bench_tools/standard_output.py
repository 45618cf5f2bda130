"""A command of the tools' tests run with its standard output captured, closed, a pipe with no
reader, or a pipe whose reader goes while the command prints, as the tools that print refuse the
last three."""
import os
import shutil
import subprocess


def run(command, stdout=None, **settings):
    """subprocess.run(command, text=True, **settings) with stderr captured and stdout captured
    (stdout None), closed ("closed"), a pipe with no reader ("no reader"), or a pipe whose reader
    goes once the command has begun to print ("reader gone", for a command that prints more than
    a pipe holds, 64 KiB): its status, stdout ("" unless captured) and stderr."""
    if stdout == "reader gone":
        return _reader_gone(command, **settings)
    out = subprocess.PIPE
    if stdout == "closed":
        command = [shutil.which("sh"), "-c", 'exec "$@" >&-', "sh"] + list(command)
    elif stdout == "no reader":
        read, out = os.pipe()
        os.close(read)
    try:
        done = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, text=True, **settings)
    finally:
        if stdout == "no reader":
            os.close(out)
    return done.returncode, done.stdout or "", done.stderr


def _reader_gone(command, **settings):
    # The first byte read shows the command past any check of its stdout at its start; what it
    # prints beyond what the pipe holds then meets no reader.
    read, write = os.pipe()
    with subprocess.Popen(command, stdout=write, stderr=subprocess.PIPE, text=True,
                          **settings) as process:
        os.close(write)
        os.read(read, 1)
        os.close(read)
        err = process.stderr.read()
    return process.returncode, "", err
