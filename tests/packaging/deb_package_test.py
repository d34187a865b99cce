#!/usr/bin/env python3
"""The Debian package, built and used as an administrator would, without
installing it on this machine.

    deb_package_test.py BUILD_DIR VERSION SOURCE_DIR RECORDING LIBRARIES [sanitized]

LIBRARIES: the file names of the module and the libraries it loads, the
module first, separated by commas.

Builds orvalink_VERSION_ARCH.deb from BUILD_DIR with cpack, then checks
what it holds (files, modes, control fields, maintainer scripts, the
service's unit), unpacks it with dpkg-deb -x and runs the unpacked program:
`orvalink --version`, a read of RECORDING served by snmpsimd, which must use
the unpacked module and libraries, and the exporter as the unit starts it,
on the example configuration. Runs lintian, when it is there: no error.
Exits 77 (skipped) when a tool is missing or the build is a sanitizer's.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "agents"))
from snmpsim_agent import start_agent, stop_agent  # noqa: E402

SKIP = 77
MAP_FILES = ["HRMap.txt", "PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt",
             "HRLabels.txt", "PrintLabels.txt"]
UNIT = "lib/systemd/system/orvalink-exporter.service"
failures = []


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)
    return condition


def run(command, **options):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300, **options)
    return done.returncode, done.stdout.decode("utf-8", "replace"), \
        done.stderr.decode("utf-8", "replace")


def must(command, **options):
    status, out, err = run(command, **options)
    if status != 0:
        raise SystemExit("%s: exit %d\n%s%s" % (" ".join(command), status, out, err))
    return out


def recorded_value(recording, oid):
    with open(recording, encoding="utf-8", errors="replace") as text:
        for line in text:
            fields = line.rstrip("\n").split("|", 2)
            if len(fields) == 3 and fields[0] == oid:
                return fields[2]
    raise SystemExit("%s holds no %s" % (recording, oid))


def build_package(build_dir, version, out_dir):
    must(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
          "-B", out_dir])
    arch = must(["dpkg", "--print-architecture"]).strip()
    name = "orvalink_%s_%s.deb" % (version, arch)
    debs = [f for f in os.listdir(out_dir) if f.endswith(".deb")]
    check(debs == [name], "cpack made %s (made: %s)" % (name, debs))
    return os.path.join(out_dir, name), arch


def check_contents(deb, source_dir, library_names):
    """The package's files: where they go, their modes, nothing else."""
    listing = {}
    for line in must(["dpkg-deb", "-c", deb]).splitlines():
        fields = line.split(None, 5)
        path = fields[5].split(" -> ")[0]
        listing[os.path.normpath(path.lstrip("."))] = fields[0]
    files = {path: mode for path, mode in listing.items() if not mode.startswith("d")}
    executables = ["/usr/bin/orvalink"]
    libraries = ["/usr/lib/orvalink/" + name for name in library_names]
    data = (["/usr/lib/orvalink/" + name for name in MAP_FILES] +
            ["/usr/share/orvalink/output_schema.json", "/" + UNIT,
             "/etc/orvalink/exporter.yml.example", "/usr/share/doc/orvalink/copyright",
             "/usr/share/doc/orvalink/changelog.gz", "/usr/share/doc/orvalink/README.md"])
    rules = os.path.join(source_dir, "contrib", "prometheus")
    if os.path.isdir(rules):
        data += ["/usr/share/orvalink/" + name for name in sorted(os.listdir(rules))
                 if name.endswith(".yml") and not name.endswith("-test.yml")]
    for path in executables:
        check(files.get(path) == "-rwxr-xr-x", "%s is in the package, mode 0755 (%s)"
              % (path, files.get(path)))
    # Shared libraries are not executable (Debian policy 10.9).
    for path in libraries + data:
        check(files.get(path) == "-rw-r--r--", "%s is in the package, mode 0644 (%s)"
              % (path, files.get(path)))
    extra = sorted(set(files) - set(executables + libraries + data))
    check(not extra, "the package holds nothing else (%s)" % extra)


def check_control(deb, arch, version, work):
    control = must(["dpkg-deb", "-f", deb])
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", control, re.M))
    check(fields.get("Package") == "orvalink" and fields.get("Version") == version and
          fields.get("Architecture") == arch, "Package, Version and Architecture")
    depends = [d.strip().split()[0] for d in fields.get("Depends", "").split(",")]
    # dpkg-shlibdeps found the C and C++ runtimes the binaries link.
    for package in ("adduser", "libc6", "libstdc++6"):
        check(package in depends, "Depends names %s (%s)" % (package, fields.get("Depends")))
    scripts = os.path.join(work, "control")
    must(["dpkg-deb", "-e", deb, scripts])
    for name in ("postinst", "prerm", "postrm"):
        path = os.path.join(scripts, name)
        check(os.access(path, os.X_OK), name + " is an executable script")
        check(run(["sh", "-n", path])[0] == 0, name + " is valid sh")
    with open(os.path.join(scripts, "postinst")) as text:
        postinst = text.read()
    check(re.search(r"adduser --system --group .*orvalink", postinst) is not None,
          "postinst makes the system user orvalink")
    enabling = [line for line in postinst.splitlines()
                if re.search(r"^[^#]*\b(systemctl|deb-systemd-helper)\b.*\benable\b", line)]
    check(not enabling, "postinst does not enable the service (%s)" % enabling)
    with open(os.path.join(scripts, "conffiles")) as text:
        check(text.read().split() == ["/etc/orvalink/exporter.yml.example"],
              "conffiles lists the example configuration")


def check_unit(root):
    with open(os.path.join(root, UNIT)) as text:
        unit = text.read()
    settings = dict(re.findall(r"^(\w+)=(.*)$", unit, re.M))
    check(settings.get("User") == "orvalink" and settings.get("Group") == "orvalink",
          "the service runs as orvalink")
    check(settings.get("NoNewPrivileges") == "yes" and settings.get("ProtectSystem") == "strict"
          and settings.get("CapabilityBoundingSet") == "", "the service is confined")
    if shutil.which("systemd-analyze"):
        status, out, err = run(["systemd-analyze", "security", "--offline=yes",
                                os.path.join(root, UNIT)])
        level = re.search(r"Overall exposure level for \S+: ([0-9.]+)", out + err)
        check(level is not None and float(level.group(1)) <= 2.0,
              "systemd-analyze security: exposure %s, at most 2.0"
              % (level.group(1) if level else "unknown"))
    return settings["ExecStart"]


def check_unpacked_program(root, version, recording, library_names):
    orvalink = os.path.join(root, "usr", "bin", "orvalink")
    environment = dict(os.environ)
    environment.pop("LD_LIBRARY_PATH", None)
    status, out, err = run([orvalink, "--version"], env=environment)
    check(status == 0 and out.startswith("orvalink %s" % version),
          "orvalink --version says %s (%r)" % (version, out))
    expected = recorded_value(recording, "1.3.6.1.2.1.1.1.0")
    with tempfile.TemporaryDirectory(prefix="orvalink-deb-agent-") as work:
        agent, port = start_agent(work, {"deb": recording})
        try:
            status, out, err = run([orvalink, "read", "--json", "--device", "127.0.0.1:%d" % port,
                                    "--community", "deb", "sysDescr"], env=environment)
        finally:
            stop_agent(agent)
    if not check(status == 0, "orvalink read of the recording (exit %d) %s" % (status, err)):
        return
    document = json.loads(out)
    module = document.get("module", {}).get("path", "")
    check(module == os.path.join(root, "usr", "lib", "orvalink", library_names[0]),
          "the read used the unpacked module (%s)" % module)
    check(document.get("maps") == os.path.join(root, "usr", "lib", "orvalink"),
          "and its map files (%s)" % document.get("maps"))
    check(expected in out, "sysDescr reads as recorded (%r)" % expected)
    # The libraries the program and the module load are the unpacked ones.
    for binary in (orvalink, module):
        libraries = must(["ldd", binary], env=environment)
        for name in library_names[1:]:
            found = re.search(r"%s => (\S+)" % re.escape(name), libraries)
            if found:
                check(found.group(1).startswith(root), "%s loads %s from the package (%s)"
                      % (os.path.basename(binary), name, found.group(1)))


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def check_exporter(root, exec_start):
    """The exporter, started as the unit starts it, on the example."""
    port = free_tcp_port()
    command = exec_start.replace("${ORVALINK_EXPORTER_LISTEN}", "127.0.0.1:%d" % port)
    command = command.replace("/usr/bin/orvalink", os.path.join(root, "usr", "bin", "orvalink"))
    command = command.replace("/etc/orvalink/exporter.yml",
                              os.path.join(root, "etc", "orvalink", "exporter.yml.example"))
    exporter = subprocess.Popen(command.split(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    answered = False
    try:
        for _ in range(100):
            if exporter.poll() is not None:
                break
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=2) as r:
                    answered = r.status == 200
                    break
            except OSError:
                time.sleep(0.1)
    finally:
        exporter.send_signal(signal.SIGTERM)
        try:
            out = exporter.communicate(timeout=20)[0].decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            exporter.kill()
            out = exporter.communicate()[0].decode("utf-8", "replace")
    check(answered, "the exporter runs as the unit starts it, on the example configuration:\n"
          + out[-2000:])
    check(exporter.returncode == 0, "and stops at SIGTERM (exit %s)" % exporter.returncode)


def check_lintian(deb):
    if shutil.which("lintian") is None:
        print("lintian is not installed: not run")
        return
    status, out, err = run(["lintian", "--tag-display-limit", "0", deb])
    print(out + err)
    errors = [line for line in (out + err).splitlines() if line.startswith("E:")]
    check(not errors, "lintian reports no error")


def main(argv):
    if len(argv) not in (6, 7):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    build_dir, version, source_dir, recording = argv[1:5]
    library_names = argv[5].split(",")
    if len(argv) == 7 and argv[6] == "sanitized":
        skip("a sanitizer's build is not packaged: the package is tested in the default preset")
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "snmpsimd", "ldd"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    with tempfile.TemporaryDirectory(prefix="orvalink-deb-") as work:
        deb, arch = build_package(build_dir, version, os.path.join(work, "out"))
        if os.path.exists(deb):
            check_contents(deb, source_dir, library_names)
            check_control(deb, arch, version, work)
            root = os.path.join(work, "root")
            must(["dpkg-deb", "-x", deb, root])
            exec_start = check_unit(root)
            check_unpacked_program(root, version, recording, library_names)
            check_exporter(root, exec_start)
            check_lintian(deb)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
