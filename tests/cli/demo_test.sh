#!/usr/bin/env bash
# scripts/demo run as a user runs it, with the program and module of this
# build: it shows the demo printer's status page, reads it through its
# registration and writes tray 5's media name; it registers into a registry
# file of its own and removes it at the end, so the user's registry (the
# per-user default here, under a HOME of the test's own) is left exactly as
# it was.
#
#   demo_test.sh SOURCE_DIR BIN_DIR
#
# Exits 77 (skipped) where snmpsimd is absent.
set -uo pipefail
source_dir=$1
bin_dir=$2
command -v snmpsimd >/dev/null || { echo "skipped: snmpsimd is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvalink-demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # the demo printer's folder lies in it; run as root, snmpsimd is nobody
mkdir -p "$work/home/.config/orvalink"
user_registry="$work/home/.config/orvalink/registry.reg"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Users.Own.Key]\r\n@="kept"\r\n' \
  > "$user_registry"
cp "$user_registry" "$work/before.reg"

env -u ORVALINK_REGISTRY -u XDG_CONFIG_HOME -u ORVALINK_COMMUNITY -u ORVALINK_WRITE_COMMUNITY \
  HOME="$work/home" ORVALINK_DEMO_BIN="$bin_dir" TMPDIR="$work" \
  "$source_dir/scripts/demo" > "$work/out.txt" 2> "$work/err.txt"
status=$?

failed=0
fail() { echo "FAILED: $*"; failed=1; }
[ "$status" -eq 0 ] || fail "scripts/demo exited $status"
for expected in \
  "Errors    lowPaper, lowToner" \
  "Cyan Toner Cartridge CT-4200C" \
  "orvalink: module " \
  "(registered in " \
  "= Cardstock: set" \
  "Done: the simulator is stopped."; do
  grep -qF -- "$expected" "$work/out.txt" "$work/err.txt" || fail "the demo did not print \"$expected\""
done
[ "$(grep -c 'Cardstock' "$work/out.txt")" -ge 2 ] || fail "tray 5 does not read back Cardstock"

# The demo's own registry, named where it registers, is gone.
demo_registry=$(sed -n 's/^== orvalink register (into the demo.s own registry, \(.*\))$/\1/p' "$work/out.txt")
[ -n "$demo_registry" ] || fail "the demo did not say where it registers"
[ "$demo_registry" != "$user_registry" ] || fail "the demo registered into the user's registry"
[ -n "$demo_registry" ] && [ -e "$demo_registry" ] && fail "the demo's registry $demo_registry is left behind"
cmp -s "$user_registry" "$work/before.reg" || fail "the user's registry changed"
leftover=$(find "$work" -mindepth 1 -maxdepth 1 -name 'demo-agent.*' | head -1)
[ -z "$leftover" ] || fail "the demo printer's folder $leftover is left behind"

if [ "$failed" -ne 0 ]; then
  echo "--- stdout"; cat "$work/out.txt"
  echo "--- stderr"; cat "$work/err.txt"
  exit 1
fi
echo "scripts/demo: status, read through its own registration, set; the user's registry untouched"
