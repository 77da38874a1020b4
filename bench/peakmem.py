"""The peak resident memory of one command itself, as `/usr/bin/time -f %M`
reports it: the maximum resident set of the command's own process. (ru_maxrss
from os.wait4 on a child that Python forked starts from the forking Python's
size, which carries over to the exec, so it measures the harness.)"""

import os
import subprocess
import tempfile

TIME = "/usr/bin/time"


def measured(cmd):
    """cmd prefixed so that its peak is written to a file; returns (argv, path)."""
    if not os.access(TIME, os.X_OK):
        raise SystemExit(f"{TIME} is missing (Debian package 'time'; scripts/install-deps installs it)")
    fd, path = tempfile.mkstemp(prefix="qvr-peak-")
    os.close(fd)
    return [TIME, "-f", "%M", "-o", path, "--"] + list(cmd), path


def read_peak(path):
    """The KiB written by /usr/bin/time (the last line: a failed command adds
    a line before it); the file is removed."""
    try:
        with open(path) as f:
            lines = [l for l in f.read().split("\n") if l.strip()]
        return int(lines[-1]) if lines else 0
    finally:
        os.remove(path)


def run(cmd, **popen):
    """Runs cmd to its end; returns (exit status, stderr bytes, peak KiB)."""
    argv, path = measured(cmd)
    p = subprocess.run(argv, stdout=popen.pop("stdout", subprocess.DEVNULL), stderr=subprocess.PIPE, **popen)
    return p.returncode, p.stderr, read_peak(path)
