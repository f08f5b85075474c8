#!/usr/bin/env bash
# The Windows installer in silent mode, as an administrator's script runs it:
# it puts Vellumine.scr into the system folder (a 32-bit Windows here), the
# show into the Windows directory with its media's licences beside it and the
# program's MIT licence into its folder, registers its uninstaller, and on
# request makes Vellumine the screen saver; the screen saver the registry
# names plays the installed show with /s; the uninstaller takes all of it
# away, leaves no control.ini or temporary folder of its own, and gives the
# earlier screen saver back, also where the display settings name Vellumine
# by its short name. A show of the user's own that is in the Windows
# directory before is neither replaced nor removed. The show tool
# comes with it, behind the Start menu's "Make a show from a folder", and
# makes a show that the Linux tool reads.
#
# Usage: installer.sh Vellumine.scr, with VELLUMINE_INSTALLER naming the
# Vellumine-Setup.exe that scripts/package makes; skips when it is not built.
. "$(dirname "$0")/harness.sh"
installer=${VELLUMINE_INSTALLER:?the path of Vellumine-Setup.exe}
[ -f "$installer" ] || skip "$installer is not built (scripts/package)"
wineSetup "$1"
show_tool=${VELLUMINE_SHOW:?the path of vellumine-show}
cp "$installer" "$WINE_WORK/Vellumine-Setup.exe"

windows=$(wineWindowsDir)
saver_file=$windows/system32/Vellumine.scr
show_file=$windows/Vellumine.DAT
uninstaller='C:\Program Files\Vellumine\Uninstall.exe'
uninstaller_file="$WINEPREFIX/drive_c/Program Files/Vellumine/Uninstall.exe"
desktop_key='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellumine'
tool_file="$WINEPREFIX/drive_c/Program Files/Vellumine/vellumine-show.exe"
shortcut_file="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vellumine/Make a show from a folder.lnk"

# Runs a Windows program of the prefix and waits until every process of the
# prefix has ended (the uninstaller goes on in a copy of itself).
wineRunAll() {
    WINE_RUNS=$((WINE_RUNS + 1))
    (cd "$WINE_WORK" && wine "$@" >"run-$WINE_RUNS.out" 2>"run-$WINE_RUNS.err") || fail "$* ended with $?"
    wineserver -w
}

# The value's data, or nothing when the value or its key is missing.
regValue() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}

# The whole of the desktop key, to compare before and after.
desktopSettings() { wine reg query "$desktop_key" 2>/dev/null | tr -d '\r' | sort; }

desktopSettings >"$WINE_WORK/desktop-before.txt"
temp=$(wineTempDir) || fail "the prefix has no temporary directory"
settings_file=$windows/control.ini
[ -e "$settings_file" ] && fail "a fresh prefix has a control.ini"
media_file=$windows/Vellumine-media.txt
licence_file="$WINEPREFIX/drive_c/Program Files/Vellumine/LICENSE.txt"

wineRunAll Vellumine-Setup.exe /S /SCREENSAVER
[ -f "$saver_file" ] || fail "the installer did not put Vellumine.scr into system32"
[ -f "$show_file" ] || fail "the installer did not put Vellumine.DAT into the Windows directory"
"$show_tool" info "$show_file" >"$WINE_WORK/info.out" 2>&1 || fail "the installed show does not read: $(cat "$WINE_WORK/info.out")"
[ -f "$uninstaller_file" ] || fail "no uninstaller at $uninstaller"
[ "$(regValue "$uninstall_key" UninstallString)" = "\"$uninstaller\"" ] ||
    fail "the uninstaller is not registered: $(regValue "$uninstall_key" UninstallString)"
saver=$(regValue "$desktop_key" SCRNSAVE.EXE)
[ "$saver" = 'C:\windows\system32\Vellumine.scr' ] || fail "SCRNSAVE.EXE is \"$saver\""
note "installed: Vellumine.scr in system32, the show in the Windows directory, SCRNSAVE.EXE=$saver"
grep -q '^MIT License' "$licence_file" 2>/dev/null || fail "the program's licence is not at $licence_file"
[ -f "$media_file" ] || fail "the demo media's licences are not beside the show"
for licence in CC-BY-4.0 CC0-1.0 GPL-3+ GPL-2; do
    grep -q "^/usr/share/.* $licence " "$media_file" || fail "Vellumine-media.txt names no medium under $licence"
done
grep -q 'Creative Commons Attribution 4.0 International Public License' "$media_file" ||
    fail "Vellumine-media.txt lacks the CC BY 4.0 text"
"$show_tool" info "$show_file" 2>&1 | grep -q 'Vellumine-media.txt beside this show' ||
    fail "the show's copyright text does not point at Vellumine-media.txt"
note "the program's licence and the demo media's licences are installed"

# The Start menu's entry runs the installed tool's make; given the folder and
# the show, make packs without asking and says so in its box.
[ -f "$tool_file" ] || fail "the installer did not put vellumine-show.exe into the program's folder"
[ -f "$shortcut_file" ] || fail "no Start menu entry \"Make a show from a folder\""
strings -e l "$shortcut_file" | grep -qx make || fail "the Start menu entry does not run make"
mkdir -p "$WINEPREFIX/drive_c/photos"
convert -size 64x48 xc:'#2040E0' "$WINEPREFIX/drive_c/photos/blue.jpg"
WINE_RUNS=$((WINE_RUNS + 1))
(cd "$WINE_WORK" && exec wine "C:\\Program Files\\Vellumine\\vellumine-show.exe" make 'C:\photos' 'C:\photos.DAT' \
    >"run-$WINE_RUNS.out" 2>"run-$WINE_RUNS.err") &
WINE_PID=$!
wineWaitWindow "Make a show from a folder" 30 >/dev/null || fail "make gave no box"
wineKeyUntilExit Return 5 || fail "make still runs after its box"
[ "$WINE_EXIT" -eq 0 ] || fail "make ended with $WINE_EXIT"
"$show_tool" info "$WINEPREFIX/drive_c/photos.DAT" >"$WINE_WORK/made.out" 2>&1 ||
    fail "the show make made does not read: $(cat "$WINE_WORK/made.out")"
grep -Eq '^ *slide count +1$' "$WINE_WORK/made.out" || fail "the show make made has no slide: $(cat "$WINE_WORK/made.out")"
note "the installed tool's make packs a folder into a show"

# What the system does when the time has come: the screen saver that the
# registry names, with /s.
"$show_tool" render "$show_file" --size 1024x768 --fullscreen "$WINE_FULLSCREEN_SIZE" \
    --ticks 80 --every 80 --out "$WINE_WORK/render" >"$WINE_WORK/render.out" 2>&1 ||
    fail "rendering the installed show failed: $(cat "$WINE_WORK/render.out")"
WINE_RUNS=$((WINE_RUNS + 1))
(cd "$WINE_WORK" && exec wine "$saver" /s >"run-$WINE_RUNS.out" 2>"run-$WINE_RUNS.err") &
WINE_PID=$!
wineWaitWindow "Screen Saver" 30 >/dev/null || fail "the installed screen saver opened no window"
# Wine's halftone stretching differs from ours pixel by pixel, so the screen
# and the render are compared as 64 x 48 averages: the first slide in its hold
# phase differs from its render by an RMSE of about 0.002 there, every other
# slide and a black screen by more than 0.2.
convert "$WINE_WORK/render/frame-000080.png" -scale '64x48!' "$WINE_WORK/expected-small.png"
distance=1
for _ in $(seq 60); do
    wineScreenshot "$WINE_WORK/screen.png"
    convert "$WINE_WORK/screen.png" -scale '64x48!' "$WINE_WORK/screen-small.png"
    distance=$(compare -metric RMSE "$WINE_WORK/screen-small.png" "$WINE_WORK/expected-small.png" null: 2>&1 |
        sed -n 's/.*(\(.*\)).*/\1/p')
    awk -v d="$distance" 'BEGIN { exit !(d < 0.02) }' && break
    sleep 0.2
done
awk -v d="$distance" 'BEGIN { exit !(d < 0.02) }' ||
    fail "the screen never showed the installed show's first slide (RMSE $distance at the end; see $WINE_WORK)"
note "the installed screen saver plays the installed show (RMSE $distance from the render)"
wineKeyUntilExit a 5 || fail "a key press did not close the screen saver"

temp_before=$(ls -A "$temp")
wineRunAll "$uninstaller" /S
for path in "$saver_file" "$show_file" "$media_file" "$uninstaller_file" "$tool_file" "$shortcut_file" \
    "$(dirname "$shortcut_file")" "$(dirname "$uninstaller_file")" "$settings_file"; do
    [ -e "$path" ] && fail "$path is left after uninstalling"
done
[ -z "$(regValue "$uninstall_key" UninstallString)" ] || fail "the uninstaller is still registered"
wine reg query 'HKCU\Software\Vellumine' >/dev/null 2>&1 && fail "the installer's own key is left"
desktopSettings >"$WINE_WORK/desktop-after.txt"
cmp -s "$WINE_WORK/desktop-before.txt" "$WINE_WORK/desktop-after.txt" ||
    fail "the desktop settings differ from before: $(diff "$WINE_WORK/desktop-before.txt" "$WINE_WORK/desktop-after.txt")"
[ "$(ls -A "$temp")" = "$temp_before" ] || fail "the uninstaller left in $temp: $(ls -A "$temp")"
note "uninstalled: the files, the registration and the screen saver setting are gone"

# The settings dialog's control.ini, made after the install, goes when it
# holds nothing else; the display settings' short name of the saver is
# recognised as Vellumine, and the setting goes with it.
wineRunAll Vellumine-Setup.exe /S /SCREENSAVER
printf '[Screen Saver.Quillmoor]\r\nSpeed=75\r\n' >"$settings_file"
wine reg add "$desktop_key" /v SCRNSAVE.EXE /t REG_SZ /d 'C:\windows\system32\VELLUM~1.SCR' /f >/dev/null 2>&1
wineRunAll "$uninstaller" /S
[ -e "$settings_file" ] && fail "the control.ini the dialog made is left: $(od -c "$settings_file" | head -n 3)"
[ -z "$(regValue "$desktop_key" SCRNSAVE.EXE)" ] ||
    fail "SCRNSAVE.EXE still names the removed saver: $(regValue "$desktop_key" SCRNSAVE.EXE)"
[ "$(ls -A "$temp")" = "$temp_before" ] || fail "the uninstaller left in $temp: $(ls -A "$temp")"
note "the dialog's control.ini and the short-named setting went with the saver"

# A control.ini that was there before stays, with its other sections.
printf '[Other]\r\nKeep=1\r\n' >"$settings_file"

# A user's own show and another screen saver chosen before: the show stays
# through install and uninstall, and the earlier screen saver comes back.
printf 'my own show' >"$show_file"
wine reg add "$desktop_key" /v SCRNSAVE.EXE /t REG_SZ /d 'C:\windows\system32\other.scr' /f >/dev/null 2>&1
wine reg add "$desktop_key" /v ScreenSaveActive /t REG_SZ /d 0 /f >/dev/null 2>&1
desktopSettings >"$WINE_WORK/desktop-before.txt"
wineRunAll Vellumine-Setup.exe /S
[ "$(cat "$show_file")" = "my own show" ] || fail "the installer replaced the user's own show"
[ -e "$media_file" ] && fail "the demo media's licences were put beside the user's own show"
[ "$(regValue "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\other.scr' ] ||
    fail "without /SCREENSAVER the installer changed SCRNSAVE.EXE"
wineRunAll Vellumine-Setup.exe /S /SCREENSAVER
[ "$(regValue "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\Vellumine.scr' ] ||
    fail "with /SCREENSAVER SCRNSAVE.EXE is $(regValue "$desktop_key" SCRNSAVE.EXE)"
[ "$(regValue "$desktop_key" ScreenSaveActive)" = 1 ] || fail "the screen saver was not switched on"
wineRunAll "$uninstaller" /S
[ "$(cat "$show_file" 2>/dev/null)" = "my own show" ] || fail "the uninstaller removed the user's own show"
[ -e "$saver_file" ] && fail "Vellumine.scr is left after the second uninstall"
desktopSettings >"$WINE_WORK/desktop-after.txt"
cmp -s "$WINE_WORK/desktop-before.txt" "$WINE_WORK/desktop-after.txt" ||
    fail "the earlier screen saver setting did not come back: $(diff "$WINE_WORK/desktop-before.txt" "$WINE_WORK/desktop-after.txt")"
grep -q '^Keep=1' "$settings_file" 2>/dev/null || fail "the control.ini that was there before is changed or gone"
note "a show of the user's own stays, and the earlier screen saver comes back"
