#!/usr/bin/env bash
# The exit codes the manual pages, --help and the README give, each case run
# against the programs: a table of command lines and their codes. The
# dialog's own results (1 after OK, 0 after Cancel) are checked where the
# dialog is driven, by tests/shell/dialog_on_display.sh.
# Usage: exit_codes.sh VELLUMINE VELLUMINE-SHOW
set -u
program=$1
show_tool=$2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-exit.XXXXXX")
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/show" "$work/empty"
ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48 -frames:v 1 "$work/photo.jpg" || fail "making the photo failed"
cat >"$work/show.json" <<JSON
{"creator": "Exit codes", "copyright": "none",
 "slides": [{"media": "$work/photo.jpg", "inSeconds": 0.2, "holdSeconds": 0.2, "outSeconds": 0.2}]}
JSON
"$show_tool" pack "$work/show.json" -o "$work/show/Vellumine.DAT" >/dev/null 2>&1 || fail "packing the show"
# A folder whose show path would not fit in 255 characters.
long=$work
while [ ${#long} -lt 300 ]; do long=$long/$(printf 'f%.0s' $(seq 60)); done
mkdir -p "$long"

# expect CODE WHAT COMMAND...: runs the command (standard input closed, at
# most 60 s) and compares its exit code.
expect() {
    local code=$1 what=$2 status
    shift 2
    timeout 60 "$@" </dev/null >"$work/out" 2>&1
    status=$?
    [ "$status" -eq "$code" ] || fail "$what: exit code $status, not $code: $(head -c 400 "$work/out")"
}

# Without a display.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY VELLUMINE_WINDIR="$work/show")
expect 0 "--help" "${nodisplay[@]}" "$program" --help
expect 0 "--version" "${nodisplay[@]}" "$program" --version
expect 2 "an unknown option" "${nodisplay[@]}" "$program" --bogus
expect 2 "/p without a window id" "${nodisplay[@]}" "$program" /p
expect 2 "/p 0" "${nodisplay[@]}" "$program" /p 0
expect 2 "a bad --window-id" "${nodisplay[@]}" "$program" --window-id 12z
expect 2 "/s with /p" "${nodisplay[@]}" "$program" /s /p 5
expect 2 "--root with --window" "${nodisplay[@]}" "$program" --root --window
expect 2 "/s with --window" "${nodisplay[@]}" "$program" /s --window
expect 2 "/c with --root" "${nodisplay[@]}" "$program" /c --root
expect 255 "/a" "${nodisplay[@]}" "$program" /a
expect 255 "an unknown mode" "${nodisplay[@]}" "$program" /x
expect 1 "/s without a display" "${nodisplay[@]}" "$program" /s
expect 1 "--window without a display" "${nodisplay[@]}" "$program" --window
expect 1 "/p without a display" "${nodisplay[@]}" "$program" /p 5
expect 1 "/c without a display" "${nodisplay[@]}" "$program" /c
expect 1 "an empty DISPLAY" env DISPLAY= VELLUMINE_WINDIR="$work/show" "$program" --root
expect 1 "a show folder too long" env -u DISPLAY VELLUMINE_WINDIR="$long" "$program" /s

# The tool.
expect 0 "vellumine-show --help" "$show_tool" --help
expect 2 "vellumine-show without a command" "$show_tool"
expect 2 "an unknown command" "$show_tool" bogus
expect 2 "a missing argument" "$show_tool" info
expect 1 "a command that fails" "$show_tool" info "$work/missing.DAT"

# On a private X server: windows that do not exist, a show that cannot play
# (its box answered) and one that ends by its key.
Xvfb -displayfd 5 -screen 0 320x240x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ -s "$work/display" ]; then
    export DISPLAY=":$(head -n 1 "$work/display")"
    # X gives clients ids with the top three bits clear, from 0x200000 on.
    expect 255 "/p naming no window" env VELLUMINE_WINDIR="$work/show" "$program" /p 536870911
    expect 255 "--window-id naming no window" env VELLUMINE_WINDIR="$work/show" "$program" --window-id 0x1fffffff
    # answered CODE WHAT WINDOW KEY FOLDER: --window on FOLDER; once WINDOW
    # shows, KEY goes to it, and the program must end with CODE.
    answered() {
        local code=$1 what=$2 window=$3 key=$4 folder=$5 id status
        VELLUMINE_WINDIR=$folder "$program" --window >"$work/out" 2>&1 &
        local saver=$!
        id=$(timeout 60 xdotool search --sync --onlyvisible --name "$window" 2>/dev/null)
        if [ -n "$id" ]; then
            xdotool windowfocus --sync "${id%%$'\n'*}" key "$key"
        fi
        for _ in $(seq 600); do
            kill -0 "$saver" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$saver" 2>/dev/null && kill -KILL "$saver"
        wait "$saver"
        status=$?
        [ "$status" -eq "$code" ] || fail "$what: exit code $status, not $code: $(head -c 400 "$work/out")"
    }
    answered 1 "nothing to play" '^Error$' Return "$work/empty"
    answered 0 "the show ended by q" '^Vellumine$' q "$work/show"
else
    fail "Xvfb did not start"
fi

[ "$failures" -eq 0 ] || exit 1
echo "every documented exit code is the program's"
