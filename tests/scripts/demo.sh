#!/usr/bin/env bash
# scripts/demo --build-only, 50 times in a row on a tree that is built already:
# each run configures, looks for the demo show's target and builds, and each
# must succeed without a word on standard error (its check once failed about
# half the time, by SIGPIPE). Then the real reason it may fail: in a project
# without the demo show's target it says so and exits with 1.
# Usage: demo.sh SCRIPTS/DEMO PRESET
set -u
demo=$1
preset=$2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

for run in $(seq 50); do
    "$demo" --build-only --preset "$preset" >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
        fail "run $run ended with $status: $(cat "$work/err")"
        break
    fi
done

# A project of the same layout whose tree has the player and the tool but no
# demo show.
mkdir -p "$work/project/scripts"
cp "$demo" "$work/project/scripts/demo"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(nodemo NONE)
add_custom_target(vellumine)
add_custom_target(vellumine-show)
CMAKE
cat >"$work/project/CMakePresets.json" <<'JSON'
{"version": 6, "configurePresets": [{"name": "bare", "generator": "Ninja", "binaryDir": "${sourceDir}/build/${presetName}"}]}
JSON
"$work/project/scripts/demo" --build-only --preset bare >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "without the demo show's target: exit code $status, not 1"
grep -qx "scripts/demo: the demo show was not built; run scripts/setup first" "$work/err" ||
    fail "without the demo show's target: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/demo built 50 times in a row and names the one real reason it may not"
