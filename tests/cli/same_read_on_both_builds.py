#!/usr/bin/env python3
"""The Windows build reads every printer as the Linux build does.

    same_read_on_both_builds.py LINUX_ORVALINK WINDOWS_ORVALINK_EXE RECORDINGS_DIR DEMO_RECORDING

Serves each real printer's recording (the patched copy where there is one,
as the other tests do) and the demo printer with one snmpsimd on 127.0.0.1,
each under a community of its own, and reads each with the Linux `orvalink`
and with `wine orvalink.exe`: `read --json` and the text of `read`. The two
must be identical once Windows' line ends are taken as Linux's and, in the
JSON, the fields that name local paths (the module, the map folder) are left
out. Runs under ctest in the Windows build, which provides the Wine prefix
(WINEPREFIX); exits 77 (skipped) when a build, the recordings, Wine or
snmpsimd are missing, 1 on a difference, 0 otherwise.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "agents"))
from snmpsim_agent import start_agent, stop_agent  # noqa: E402

SKIP = 77
# Fields of the JSON documents that name where this build's files lie.
LOCAL_FIELDS = ("module", "maps")
READ_OPTIONS = ["--timeout", "2", "--retries", "1"]


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def run(command):
    """The program's stdout with "\\r\\n" as "\\n", and its exit status."""
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)
    return done.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), done.returncode


def without_local_fields(text):
    document = json.loads(text)
    for field in LOCAL_FIELDS:
        document.pop(field, None)
    return document


def first_difference(a, b):
    lines_a, lines_b = a.splitlines(), b.splitlines()
    for number, (x, y) in enumerate(zip(lines_a, lines_b), 1):
        if x != y:
            return "line %d:\n  linux:   %s\n  windows: %s" % (number, x, y)
    return "linux has %d lines, windows %d" % (len(lines_a), len(lines_b))


def main(argv):
    if len(argv) != 5:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    linux, windows, recordings_dir, demo = argv[1:]
    if not os.access(linux, os.X_OK):
        skip("no Linux orvalink at %s (build the default preset)" % linux)
    if not os.path.exists(windows):
        skip("no %s (build the windows preset)" % windows)
    wine = shutil.which("wine")
    if wine is None:
        skip("wine is not installed")
    if shutil.which("snmpsimd") is None:
        skip("snmpsimd is not installed (Debian package snmpsim)")
    if not os.path.isdir(recordings_dir):
        skip("no real-printer recordings at " + recordings_dir)

    printers = {"demo": demo}
    for name in sorted(os.listdir(recordings_dir)):
        if not name.endswith(".snmprec"):
            continue
        patched = os.path.join(recordings_dir, "patched", name)
        community = name[:-len(".snmprec")].replace("-", "_")
        printers[community] = patched if os.path.exists(patched) else os.path.join(recordings_dir, name)

    failures = 0
    with tempfile.TemporaryDirectory(prefix="orvalink-both-builds-") as work:
        agent, port = start_agent(work, printers)
        try:
            for community in printers:
                device = ["--device", "127.0.0.1:%d" % port, "--community", community]
                for form in (["--json"], []):
                    arguments = ["read"] + form + device + READ_OPTIONS
                    linux_out, linux_status = run([linux] + arguments)
                    windows_out, windows_status = run([wine, windows] + arguments)
                    what = "%s read %s" % (community, " ".join(form) or "(text)")
                    if linux_status != windows_status:
                        print("FAILED %s: exit %d on Linux, %d on Windows"
                              % (what, linux_status, windows_status))
                        failures += 1
                        continue
                    if form:
                        same = without_local_fields(linux_out) == without_local_fields(windows_out)
                    else:
                        same = linux_out == windows_out
                    if not same:
                        print("FAILED %s differs: %s" % (what, first_difference(linux_out, windows_out)))
                        failures += 1
                        continue
                    print("same: %s (%d lines, exit %d)" % (what, linux_out.count("\n"), linux_status))
        finally:
            stop_agent(agent)
    print("%d of %d reads differ" % (failures, 2 * len(printers)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
