#!/usr/bin/env bash
# The resource compiler stops at a fault in the script: it names the script
# and the fault, ends with 1, and leaves no table behind.
# Usage: compiler_fault.sh RESOURCECOMPILER RESOURCE.H FAULTY.RC
set -u
compiler=$1
header=$2
script=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-rc.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$compiler" "$header" "$script" "$work/tables.cpp" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "ended with $status, not 1"
grep -qxF "$script: unsupported control CHECKBOX" "$work/err" || fail "said: $(cat "$work/err")"
[ -z "$(ls -A "$work" | grep -v '^err$')" ] || fail "left behind: $(ls "$work")"
