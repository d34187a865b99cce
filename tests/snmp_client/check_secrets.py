#!/usr/bin/env python3
"""Runs a test program and fails when its output shows one of its secrets.

The program writes the secrets it used (passphrases, communities, keys; one a
line in hex) to the file named by ORVALINK_SECRETS_FILE. Its output (stdout and
stderr) is searched for each: as it stands, and in hex as the client library
and net-snmp print octet strings (upper or lower case, with or without blanks).
The program's own exit status is kept (77: skipped).
Usage: check_secrets.py [EMULATOR...] PROGRAM [ARGS...]
"""
import os
import subprocess
import sys
import tempfile


def forms(secret):
    yield secret
    hex_lower = secret.hex()
    for text in (hex_lower, hex_lower.upper()):
        yield text.encode()
        yield " ".join(text[i:i + 2] for i in range(0, len(text), 2)).encode()


def main():
    with tempfile.TemporaryDirectory() as folder:
        listing = os.path.join(folder, "secrets")
        env = dict(os.environ, ORVALINK_SECRETS_FILE=listing)
        run = subprocess.run(sys.argv[1:], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        output = run.stdout
        sys.stdout.buffer.write(output)
        sys.stdout.flush()
        secrets = []
        if os.path.exists(listing):
            with open(listing) as f:
                secrets = [bytes.fromhex(line.strip()) for line in f if line.strip()]
    if run.returncode == 0 and not secrets:
        print("check_secrets: the program listed no secrets")
        return 1
    for index, secret in enumerate(secrets):
        for form in forms(secret):
            if form in output:
                # Says which, by its place in the list, never by its value.
                print(f"check_secrets: secret #{index + 1} of {len(secrets)} shows in the output")
                return 1
    print(f"check_secrets: none of {len(secrets)} secrets in the output")
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
