# The shell tests' private X server, sourced by each test that needs one. The
# server picks a free display itself (-displayfd), so that tests running side
# by side never meet; a loaded machine may take long to start one.

# startXServer WORK COMMAND...: starts COMMAND (an X server, with any prefix
# such as runuser) with -displayfd, its output in WORK/xvfb.log, and waits up
# to a minute for its display number. Sets xvfb (the pid) and display (":N");
# fails when the server gave no number.
startXServer() {
    local work=$1
    shift
    "$@" -displayfd 5 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    local _
    for _ in $(seq 600); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] || return 1
    display=":$(head -n 1 "$work/display")"
}

# startXvfb WORK WIDTHxHEIGHT [PREFIX...]: a private Xvfb of one 24-bit screen.
startXvfb() {
    local work=$1 size=$2
    shift 2
    startXServer "$work" "$@" Xvfb -screen 0 "${size}x24" -nolisten tcp
}

# stopXServer: ends the server started here, if any, and waits for it.
stopXServer() {
    if [ -n "${xvfb:-}" ]; then
        kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    fi
    xvfb=""
}
