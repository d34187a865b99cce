#!/usr/bin/env python3
"""The Windows packages, installed as an administrator would, under Wine.

    windows_packages_test.py msi|zip ARCH VERSION PACKAGE RECORDING CLIENT_SOURCE CXX

Runs in a Wine prefix of its own (WINEPREFIX), made fresh for the test run
and holding nothing of the provider. The recording is served by snmpsimd
on 127.0.0.1.

msi: `msiexec /i` quietly; the files are in Program Files\\Orvalink
(Program Files (x86) for x86) and the installer wrote exactly the keys that
`orvalink register` writes; `orvalink.exe read --registered` from another
folder reads the recording; a host compiled with mingw-w64 (CXX) from the
installed host writers' kit alone (CLIENT_SOURCE) creates the provider by
its ProgID and reads sysDescr; `msiexec /x` quietly, and nothing is left:
no class key, ProgID or version-independent ProgID of either class, no
Uninstall entry, no install folder.

zip: unpacked into a folder of another name, `orvalink.exe register`, a
read through the registration, `orvalink.exe unregister`: nothing left.

Exits 77 (skipped) when Wine, snmpsimd or the package is missing.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "agents"))
from snmpsim_agent import start_agent, stop_agent  # noqa: E402

SKIP = 77
CLASSES = {
    "{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}": ("Orvalink.DSE_Provider", "Orvalink.DSE_Provider.1"),
    "{60122FE8-1260-490A-8016-74AC18224AF7}": ("Orvalink.DSE_SNMPElement",
                                               "Orvalink.DSE_SNMPElement.1"),
}
KIT = ["include/dse_interfaces.h", "include/dse_guids.cpp", "include/orvalink.idl",
       "include/orvalink.tlb"]
MAPS = ["HRMap.txt", "PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt",
        "HRLabels.txt", "PrintLabels.txt"]
failures = []


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def check(condition, what, detail=""):
    """Reports what was checked; detail only where it failed."""
    print(("ok: " if condition else "FAILED: ") + what + ("" if condition or not detail
                                                       else "\n" + detail))
    if not condition:
        failures.append(what)
    return condition


def wine(*arguments, cwd=None):
    done = subprocess.run(["wine"] + list(arguments), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, timeout=300)
    return (done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
            done.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def drive_c():
    return os.path.join(os.environ["WINEPREFIX"], "drive_c")


def default_value(key, view):
    """The default value of HKEY_CLASSES_ROOT\\key in the 32- or 64-bit
    registry view, or None when the key is absent."""
    status, out, _ = wine("reg", "query", "HKCR\\" + key, "/ve", "/reg:%d" % view)
    if status != 0:
        return None
    found = re.search(r"\(Default\)\s+REG_SZ\s*(.*)", out)
    return found.group(1).strip() if found else ""


def class_keys(view):
    """Every key that registration writes, with its default value (None for
    a key that is absent), in one registry view."""
    keys = {}
    for clsid, (independent, progid) in CLASSES.items():
        for key in ("CLSID\\" + clsid, "CLSID\\%s\\InprocServer32" % clsid,
                    "CLSID\\%s\\ProgID" % clsid, "CLSID\\%s\\VersionIndependentProgID" % clsid,
                    independent, independent + "\\CLSID", independent + "\\CurVer",
                    progid, progid + "\\CLSID"):
            keys[key] = default_value(key, view)
    return keys


def check_nothing_registered(when):
    for view in (32, 64):
        for key in ["CLSID\\" + c for c in CLASSES] + [p for pair in CLASSES.values()
                                                      for p in pair]:
            check(default_value(key, view) is None,
                  "%s: no HKCR\\%s in the %d-bit view" % (when, key, view))


def check_read(orvalink, port, expected, module):
    """orvalink.exe read --registered from a folder of its own."""
    with tempfile.TemporaryDirectory(prefix="elsewhere-", dir=drive_c()) as elsewhere:
        status, out, err = wine(orvalink, "read", "--registered", "--json", "--device",
                                "127.0.0.1:%d" % port, "--community", "pkg", "--timeout", "2",
                                "sysDescr", cwd=elsewhere)
    check(status == 0 and expected in out,
          "read --registered from another folder reads sysDescr %r (exit %d)" % (expected, status),
          out[-1500:] + err[-1500:])
    check(module.lower() in out.replace("\\\\", "\\").lower(),
          "through the registered module %s" % module)


def recorded_sysdescr(recording):
    with open(recording, encoding="utf-8", errors="replace") as text:
        for line in text:
            if line.startswith("1.3.6.1.2.1.1.1.0|"):
                return line.rstrip("\n").split("|", 2)[2]
    raise SystemExit(recording + " holds no sysDescr")


def version_strings(data):
    """The texts of a binary's version resource that name the product."""
    texts = {}
    for key in ("ProductName", "ProductVersion", "FileVersion", "FileDescription"):
        at = data.find(key.encode("utf-16-le") + b"\0\0")
        if at < 0:
            continue
        at += 2 * len(key) + 2
        while data[at:at + 2] == b"\0\0":
            at += 2
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        texts[key] = data[at:end].decode("utf-16-le")
    return texts


def check_files(root, arch, version):
    for path in ["bin/orvalink.exe", "bin/orvalink_provider.dll", "README.txt"] + KIT + \
            ["bin/" + name for name in MAPS]:
        check(os.path.isfile(os.path.join(root, path)), "installed: " + path)
    dlls = sorted(f for f in os.listdir(os.path.join(root, "bin")) if f.endswith(".dll"))
    check(len(dlls) == 2, "bin holds the module and its client library (%s)" % dlls)
    machine = {"x64": b"\x64\x86", "x86": b"\x4c\x01"}[arch]
    for name in dlls + ["orvalink.exe"]:
        with open(os.path.join(root, "bin", name), "rb") as binary:
            data = binary.read()
        pe = int.from_bytes(data[0x3C:0x40], "little")
        check(data[pe + 4:pe + 6] == machine, "%s is built for %s" % (name, arch))
        check(b".debug_info" not in data, "%s is stripped" % name)
        texts = version_strings(data)
        check(texts.get("ProductVersion") == version and texts.get("FileVersion") == version
              and texts.get("ProductName", "").startswith("Orvalink")
              and texts.get("FileDescription"),
              "%s has a version resource of version %s: %s" % (name, version, texts))
    # orvalink --version says what the resources say.
    status, out, _ = wine(os.path.join(root, "bin", "orvalink.exe"), "--version")
    said = "orvalink %s (%s, Windows %s)" % (version, texts.get("ProductName"), arch)
    check(status == 0 and out.strip() == said, "orvalink --version says %r (%r)"
          % (said, out.strip()))


def compile_client(root, source, cxx, work):
    client = os.path.join(work, "host_kit_client.exe")
    include = os.path.join(root, "include")
    done = subprocess.run([cxx, "-std=c++17", "-O1", "-static", "-I", include, source,
                           os.path.join(include, "dse_guids.cpp"), "-o", client,
                           "-lole32", "-loleaut32", "-luuid"],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)
    check(done.returncode == 0, "the host compiles from the installed kit alone",
          done.stdout.decode("utf-8", "replace")[-3000:])
    return client if done.returncode == 0 else None


def product_code(msi):
    done = subprocess.run(["msiinfo", "export", msi, "Property"], stdout=subprocess.PIPE,
                          check=True)
    found = re.search(r"^ProductCode\t(\{[0-9A-F-]+\})", done.stdout.decode(), re.M)
    return found.group(1)


def test_msi(arch, version, msi, port, expected, client_source, cxx, work):
    view = 64 if arch == "x64" else 32
    folder = "Program Files" if arch == "x64" else "Program Files (x86)"
    root = os.path.join(drive_c(), folder, "Orvalink")
    module = "C:\\%s\\Orvalink\\bin\\orvalink_provider.dll" % folder
    code = product_code(msi)
    uninstall = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code
    check_nothing_registered("before installing")
    check(not os.path.exists(root), "before installing: no " + root)

    status, out, err = wine("msiexec", "/i", windows_path(msi), "/qn")
    if not check(status == 0, "msiexec /i %s /qn (exit %d) %s" % (os.path.basename(msi), status,
                                                                  err[-1000:])):
        return
    check_files(root, arch, version)
    installed = class_keys(view)
    check(installed["CLSID\\{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}\\InprocServer32"] == module,
          "the provider's server is %s" % module)
    check(wine("reg", "query", uninstall, "/reg:%d" % view)[0] == 0,
          "the product's Uninstall entry is there")
    # What the installer wrote is what registration writes: registering the
    # installed module again changes no key.
    orvalink = os.path.join(root, "bin", "orvalink.exe")
    status, out, err = wine(orvalink, "register")
    check(status == 0, "orvalink register of the installed module (exit %d) %s" % (status, err))
    registered = class_keys(view)
    check(installed == registered and None not in installed.values(),
          "the installer wrote the %d keys registration writes" % len(registered),
          " installer: %s\n register:  %s" % (installed, registered))

    check_read(orvalink, port, expected, module)
    client = compile_client(root, client_source, cxx, work)
    if client:
        status, out, err = wine(client, "127.0.0.1:%d" % port, "pkg")
        check(status == 0 and out.strip() == expected,
              "the kit's host reads sysDescr %r (exit %d)" % (expected, status),
              out[-1000:] + err[-1000:])

    status, out, err = wine("msiexec", "/x", windows_path(msi), "/qn")
    check(status == 0, "msiexec /x (exit %d) %s" % (status, err[-1000:]))
    check_nothing_registered("after uninstalling")
    for v in (32, 64):
        check(wine("reg", "query", uninstall, "/reg:%d" % v)[0] != 0,
              "no Uninstall entry in the %d-bit view" % v)
    check(not os.path.exists(root), "no install folder " + root)


def test_zip(arch, version, package, port, expected):
    view = 64 if arch == "x64" else 32
    with tempfile.TemporaryDirectory(prefix="Unpacked tools ", dir=drive_c()) as unpacked:
        with zipfile.ZipFile(package) as archive:
            archive.extractall(unpacked)
        tops = os.listdir(unpacked)
        check(tops == [os.path.basename(package)[:-len(".zip")]],
              "the zip holds one folder named after it (%s)" % tops)
        # Moved to a folder of another name: nothing depends on where it was made.
        root = os.path.join(unpacked, "orvalink here")
        os.rename(os.path.join(unpacked, tops[0]), root)
        check_files(root, arch, version)
        orvalink = os.path.join(root, "bin", "orvalink.exe")
        status, out, err = wine(orvalink, "register")
        check(status == 0, "orvalink register (exit %d) %s%s" % (status, out, err))
        module = "C:\\%s\\orvalink here\\bin\\orvalink_provider.dll" % os.path.basename(unpacked)
        keys = class_keys(view)
        check(keys["CLSID\\{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}\\InprocServer32"] == module,
              "the provider's server is %s" % module)
        check_read(orvalink, port, expected, module)
        status, out, err = wine(orvalink, "unregister")
        check(status == 0, "orvalink unregister (exit %d) %s%s" % (status, out, err))
    check_nothing_registered("after unregistering")


def main(argv):
    if len(argv) != 8 or argv[1] not in ("msi", "zip"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    kind, arch, version, package, recording, client_source, cxx = argv[1:]
    for tool in ("wine", "snmpsimd") + (("msiinfo",) if kind == "msi" else ()):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    if not os.path.exists(package):
        skip("no %s (wixl missing when the build was configured?)" % package)
    expected = recorded_sysdescr(recording)
    with tempfile.TemporaryDirectory(prefix="orvalink-%s-" % kind) as work:
        agent, port = start_agent(work, {"pkg": recording})
        try:
            if kind == "msi":
                test_msi(arch, version, package, port, expected, client_source, cxx, work)
            else:
                test_zip(arch, version, package, port, expected)
        finally:
            stop_agent(agent)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
