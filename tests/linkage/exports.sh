#!/usr/bin/env bash
# What crosses between the programs and their plugins, from the dynamic
# symbol tables: a program exports nothing of its own (only the copies of
# the C and C++ libraries' data that every program holds, and under a
# sanitizer that runtime's own names), each plugin exports its table and vellumineConnect, and no
# plugin needs a function of the platform by name: it calls the program only
# through the table it is given.
# Usage: exports.sh PLUGIN-DIRECTORY PROGRAM...
set -u
plugins=$1
shift
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for program in "$@"; do
    own=$(nm -D --defined-only "$program" | awk '{print $NF}' | grep -v '@' | grep -vE '^__(a|ub|t|l)san_|^__sanitizer_')
    [ -z "$own" ] || fail "$(basename "$program") exports $(echo "$own" | wc -l) symbols of its own: $(echo "$own" | head -n 5 | tr '\n' ' ')"
done

count=0
for plugin in "$plugins"/*.so; do
    count=$((count + 1))
    name=$(basename "$plugin")
    ours=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | grep -i '^vellumine' | sort)
    echo "$ours" | grep -qx vellumineConnect || fail "$name exports no vellumineConnect"
    [ "$(echo "$ours" | grep -vcx vellumineConnect)" -ge 1 ] || fail "$name exports no table"
    # The platform's C++ names (namespace platform, the trace) and its Windows names.
    needed=$(nm -D --undefined-only "$plugin" | awk '{print $NF}' |
        grep -E '^_ZN8platform|^_Z[0-9]+(traceEvent|jsonString)|^(PostMessageA|SendMessageA|GetDlgItem|DefWindowProcA)$')
    [ -z "$needed" ] || fail "$name calls the platform by name: $(echo "$needed" | tr '\n' ' ')"
done
[ "$count" -gt 0 ] || fail "no plugin in $plugins"
exit $((failures > 0))
