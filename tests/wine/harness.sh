# shellcheck shell=bash
# Shared steps of the checks that run the real Vellumine.scr under Wine. Source
# it from a check script, then call wineSetup with the .scr's path:
#
#   . "$(dirname "$0")/harness.sh"
#   wineSetup "$1"
#   wineStart /s
#   wineWaitWindow "Screen Saver" 20 >/dev/null || fail "no saver window"
#   xdotool key a
#   wineWaitExit 20 || fail "still running"
#   [ "$WINE_EXIT" -eq 0 ] || fail "exit code $WINE_EXIT"
#
# Every check gets its own Xvfb (a free display chosen by the server itself),
# or an Xorg display of two monitors, and its own fresh 32-bit Wine prefix in a
# private directory; on exit its wineserver is killed, its X server is stopped
# by pid and the directory removed (kept, with a note of where, when the check
# failed). Wine's output goes to
# files, never to a pipe, because its services keep pipes open.
#
# Known Wine behaviours the checks work around: the pointer position Wine
# reports before it has seen any pointer motion is the screen's centre, which
# is where Xvfb starts the pointer, so checks leave the pointer alone until the
# saver runs; SM_CYFULLSCREEN can exceed the screen's height; a preview child's
# drawing does not reach the screen; DrawDibDraw refuses top-down DIBs.

set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"

# The skip code that the check's test registration declares.
readonly WINE_SKIP=77
# The client size of a full-screen window (SM_CXFULLSCREEN by SM_CYFULLSCREEN)
# that Wine 8 reports on the 1024 x 768 Xvfb screen without a window manager.
readonly WINE_FULLSCREEN_SIZE=1024x779
# The handle of Wine's desktop window, the first handle of a fresh prefix; a
# preview child of it is as large as the screen.
readonly WINE_DESKTOP_HANDLE=65568

WINE_WORK=""
WINE_SCR=""
WINE_XVFB_PID=""
WINE_PID=""
WINE_EXIT=""
WINE_RUNS=0

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIP: $*" >&2
    exit "$WINE_SKIP"
}

# A .scr that is not there skips the check, but fails it in CI, where the
# build always makes one.
missingScr() {
    if [ "${CI:-}" = true ]; then
        fail "$1 is not built"
    fi
    skip "$1 is not built (the build makes it when the MinGW-w64 cross compiler is installed)"
}

note() { echo "-- $*"; }

wineCleanup() {
    local status=$?
    if [ -n "$WINE_PID" ] && kill -0 "$WINE_PID" 2>/dev/null; then
        kill "$WINE_PID" 2>/dev/null
    fi
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
    fi
    if [ -n "$WINE_XVFB_PID" ]; then
        kill "$WINE_XVFB_PID" 2>/dev/null
        wait "$WINE_XVFB_PID" 2>/dev/null
    fi
    if [ -n "$WINE_WORK" ]; then
        if [ "$status" -ne 0 ] && [ "$status" -ne "$WINE_SKIP" ]; then
            echo "Wine work directory kept for inspection: $WINE_WORK" >&2
        else
            rm -rf "$WINE_WORK"
        fi
    fi
    return "$status"
}

# The two monitors of wineSetup's "two-monitors" display: Xorg's dummy driver
# with two screens side by side under Xinerama (Xvfb would put its screens on
# top of each other), the primary one at 0,0.
readonly WINE_PRIMARY_MONITOR=1024x768+0+0
readonly WINE_SECOND_MONITOR=800x600+1024+0

# Writes the Xorg configuration of the two-monitor display.
wineTwoMonitorConfig() {
    cat <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
    Option "Xinerama" "true"
EndSection
Section "Device"
    Identifier "first"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Device"
    Identifier "second"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1024x768" 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync
    Modeline "800x600" 38.25 800 832 912 1024 600 603 607 624 -hsync +vsync
EndSection
Section "Screen"
    Identifier "primary"
    Device "first"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768"
        Virtual 1024 768
    EndSubSection
EndSection
Section "Screen"
    Identifier "beside"
    Device "second"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "800x600"
        Virtual 800 600
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "two monitors"
    Screen 0 "primary" 0 0
    Screen 1 "beside" RightOf "primary"
EndSection
CONF
}

# Starts Xvfb (or, with "two-monitors", the two-monitor Xorg display) and
# makes the prefix. Skips the check when the .scr or a tool is missing
# (scripts/test builds the .scr before it runs the tests).
wineSetup() {
    WINE_SCR=$1
    local display=${2:-one-monitor}
    [ -f "$WINE_SCR" ] || missingScr "$WINE_SCR"
    local tool
    for tool in wine wineserver Xvfb xdotool import convert; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup)"
    done
    if [ "$display" = two-monitors ]; then
        command -v Xorg >/dev/null && [ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
            skip "Xorg's dummy driver is not installed (scripts/setup)"
        [ "$(id -u)" -eq 0 ] || skip "Xorg takes a configuration file of its own only from root"
        # 32-bit Wine sees the Xinerama screens as monitors only through it.
        ldconfig -p | grep -q 'libXinerama.so.1 (libc6)' || skip "libxinerama1:i386 is not installed (scripts/setup)"
    fi

    WINE_WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-wine.XXXXXX")
    trap wineCleanup EXIT
    # The wineserver keeps its socket directory in TMPDIR and leaves it there
    # when it ends; this way it goes with the work directory.
    mkdir "$WINE_WORK/tmp"
    export TMPDIR="$WINE_WORK/tmp"

    if [ "$display" = two-monitors ]; then
        wineTwoMonitorConfig >"$WINE_WORK/xorg.conf"
        # -sharevts: the server takes no virtual terminal of the machine.
        startXServer "$WINE_WORK" Xorg -noreset -nolisten tcp -sharevts -novtswitch \
            -config "$WINE_WORK/xorg.conf" -logfile "$WINE_WORK/xorg.log"
    else
        startXvfb "$WINE_WORK" 1024x768
    fi
    local started=$?
    WINE_XVFB_PID=$xvfb
    [ "$started" -eq 0 ] || fail "the X server did not start (see $WINE_WORK/xvfb.log)"
    DISPLAY=$display
    export DISPLAY

    export WINEPREFIX="$WINE_WORK/prefix"
    export WINEARCH=win32
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >"$WINE_WORK/wineboot.out" 2>"$WINE_WORK/wineboot.err" || fail "wineboot failed"
    # Unmanaged windows close at once; managed ones wait 2 s for a window
    # manager that is not there.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        >"$WINE_WORK/reg.out" 2>"$WINE_WORK/reg.err" || fail "setting the X11 driver key failed"
    wineserver -w
    cp "$WINE_SCR" "$WINE_WORK/Vellumine.scr"
}

# The prefix's Windows directory (C:\windows) as a Linux path.
wineWindowsDir() { echo "$WINEPREFIX/drive_c/windows"; }

# The prefix's temporary directory (%TEMP%) as a Linux path.
# Packs the manifest into the prefix's show file, or fails with the tool's words.
winePackShow() {
    "${VELLUMINE_SHOW:?the path of vellumine-show}" pack "$1" -o "$(wineWindowsDir)/Vellumine.DAT" \
        >"$WINE_WORK/pack.out" 2>&1 || fail "packing $(basename "$1") failed: $(cat "$WINE_WORK/pack.out")"
}

wineTempDir() {
    local dir
    for dir in "$WINEPREFIX"/drive_c/users/*/Temp "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp; do
        if [ -d "$dir" ]; then
            echo "$dir"
            return 0
        fi
    done
    return 1
}

# Starts the .scr with the given arguments in the background; its output goes
# to run-N.out and run-N.err in the work directory.
wineStart() {
    WINE_RUNS=$((WINE_RUNS + 1))
    WINE_EXIT=""
    (cd "$WINE_WORK" && exec wine Vellumine.scr "$@" >"run-$WINE_RUNS.out" 2>"run-$WINE_RUNS.err") &
    WINE_PID=$!
}

# Prints the id of the first mapped X window whose title is exactly name,
# waiting up to timeout seconds. Fails (status 1) when none appears.
wineWaitWindow() {
    local name=$1 timeout=$2 id
    for _ in $(seq $((timeout * 5))); do
        id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# True while a mapped window titled exactly name exists.
wineHasWindow() { [ -n "$(xdotool search --onlyvisible --name "^${1}\$" 2>/dev/null)" ]; }

# Waits up to timeout seconds for the started process to end and puts its exit
# code (0 to 255) into WINE_EXIT. Fails (status 1) when it is still running.
wineWaitExit() {
    local timeout=$1
    for _ in $(seq $((timeout * 10))); do
        if ! kill -0 "$WINE_PID" 2>/dev/null; then
            wait "$WINE_PID"
            WINE_EXIT=$?
            WINE_PID=""
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Presses key until the process ends, up to tries times, waiting a few
# seconds after each: a window that has just appeared may not have the
# keyboard yet (there is no window manager to give it). Puts the exit code
# into WINE_EXIT.
wineKeyUntilExit() {
    local key=$1 tries=$2
    for _ in $(seq "$tries"); do
        xdotool key "$key"
        wineWaitExit 4 && return 0
    done
    return 1
}

# Runs the .scr to its end (up to timeout seconds) and puts its exit code into
# WINE_EXIT; for modes that end by themselves.
wineRun() {
    local timeout=$1
    shift
    wineStart "$@"
    wineWaitExit "$timeout" || fail "Vellumine.scr $* still runs after ${timeout} s"
}

# Asks the started program to close, as the system does at log-off: WM_CLOSE
# to each of its top-level windows.
wineClose() {
    (cd "$WINE_WORK" && exec wine taskkill /im Vellumine.scr >"close-$WINE_RUNS.out" 2>"close-$WINE_RUNS.err") ||
        fail "taskkill could not reach Vellumine.scr"
}

# Saves the whole screen as a PNG.
wineScreenshot() { import -window root "$1" || fail "screenshot failed"; }

# Counts the pixels of the rectangle (x, y, width, height) of image that differ
# from the same rectangle of reference by more than fuzz (a percentage).
wineDifferingPixels() {
    local image=$1 reference=$2 geometry=$3 fuzz=$4
    convert "$image" -crop "$geometry" +repage "$WINE_WORK/crop-a.png"
    convert "$reference" -crop "$geometry" +repage "$WINE_WORK/crop-b.png"
    compare -metric AE -fuzz "$fuzz%" "$WINE_WORK/crop-a.png" "$WINE_WORK/crop-b.png" null: 2>&1 | cut -d' ' -f1
}

# The colour of one pixel of image as "R,G,B" (0 to 255).
winePixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Fails unless the pixel at x,y of a screenshot is within 40 per channel of
# the expected "r,g,b": wineCheckColour SHOT X Y R,G,B WHAT.
wineCheckColour() {
    local shot=$1 x=$2 y=$3 expected=$4 what=$5 actual r g b er eg eb pair value want
    actual=$(winePixel "$shot" "$x" "$y")
    IFS=, read -r r g b <<<"$actual"
    IFS=, read -r er eg eb <<<"$expected"
    for pair in "$r $er" "$g $eg" "$b $eb"; do
        read -r value want <<<"$pair"
        [ $((value > want ? value - want : want - value)) -le 40 ] ||
            fail "$what at $x,$y is $actual, expected about $expected"
    done
}

# Waits until MS milliseconds after the time START (ms, as date +%s%N / 1e6):
# wineWaitUntil START MS.
wineWaitUntil() {
    local wait=$(($1 + $2 - $(date +%s%N) / 1000000))
    if [ "$wait" -gt 0 ]; then sleep "$((wait / 1000)).$(printf '%03d' $((wait % 1000)))"; fi
}
