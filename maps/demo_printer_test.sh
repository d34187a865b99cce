#!/usr/bin/env bash
# The demo printer as scripts/demo-agent serves it: a walk of the whole tree
# answers every record of the recording, in order and without an error; sets
# on writable objects (one of them in the tray row after the gap) read back;
# and the agent is gone once demo-agent has ended. Exits 77 (skipped) when
# the agent or net-snmp's tools are not installed.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
recording="$root/tests/data/demo/harbor.snmprec"

for tool in snmpsimd snmpwalk snmpset snmpget; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/demo-printer-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

cut -d'|' -f1 "$recording" | sed 's/^/./' >"$work/expected"

# shellcheck disable=SC2016  # expanded by the inner shell, with the agent's address
"$root/scripts/demo-agent" bash -c '
  set -u
  snmp="-v1 -c harbor -t 2 -r 1"
  echo "$DEMO_AGENT_PORT" >"$1/port"
  snmpwalk $snmp -Oqn "$DEMO_AGENT_ADDRESS" .1.3.6.1 >"$1/walk" 2>"$1/walk-errors"
  snmpset $snmp "$DEMO_AGENT_ADDRESS" \
    .1.3.6.1.2.1.1.5.0 s copy-room-cl4200 >/dev/null &&
  snmpset $snmp "$DEMO_AGENT_ADDRESS" \
    .1.3.6.1.2.1.43.8.2.1.12.1.5 s Cardstock >/dev/null &&
  snmpset $snmp "$DEMO_AGENT_ADDRESS" \
    .1.3.6.1.2.1.25.1.2.0 x 07EA0C13081E0000 >/dev/null &&
  snmpget $snmp -Oqv "$DEMO_AGENT_ADDRESS" \
    .1.3.6.1.2.1.1.5.0 .1.3.6.1.2.1.43.8.2.1.12.1.5 .1.3.6.1.2.1.25.1.2.0 >"$1/after-set"
' demo "$work"
status=$?
failed=0
fail() { echo "FAILED: $*"; failed=1; }

[ $status -eq 0 ] || fail "demo-agent or a set exited with $status"
if [ -s "$work/walk-errors" ] && ! grep -qx "End of MIB" "$work/walk-errors"; then
  fail "the walk reported: $(head -n 3 "$work/walk-errors")"
fi
grep '^\.' "$work/walk" | cut -d' ' -f1 >"$work/walked"
if ! cmp -s "$work/expected" "$work/walked"; then
  fail "the walk differs from the recording ($(wc -l <"$work/walked") of $(wc -l <"$work/expected") OIDs):"
  diff "$work/expected" "$work/walked" | head -n 10
fi
printf '%s\n' '"copy-room-cl4200"' '"Cardstock"' '"07 EA 0C 13 08 1E 00 00 "' >"$work/want-after-set"
if ! cmp -s "$work/want-after-set" "$work/after-set"; then
  fail "values after the sets:"; cat "$work/after-set" 2>/dev/null
fi
port=$(cat "$work/port" 2>/dev/null)
if [ -n "$port" ] && pgrep -f "snmpsimd.*127\.0\.0\.1:$port" >/dev/null; then
  fail "snmpsimd still serves port $port after demo-agent ended"
fi

[ $failed -eq 0 ] && echo "demo printer: $(wc -l <"$work/walked") OIDs walked, sets read back"
exit $failed
