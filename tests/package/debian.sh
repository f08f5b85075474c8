#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds no error in it; it
# installs with apt, with the program's licence and the demo media's; its settings entry has the form of the entries Debian's
# xscreensaver installs; Debian's xscreensaver, run by an ordinary user on a
# private Xvfb with vellumine selected, shows the demo show on activation
# (the screen equals the show rendered at the same size) and ends it on
# deactivation, leaving the user's TMPDIR empty; and removing the package
# leaves none of its files behind.
#
# Usage: debian.sh PACKAGE.deb. Installing needs root (CI runs as root);
# xscreensaver runs hacks only for an ordinary user, so the check makes a
# throwaway one. Skips (77) when not root, when the package is not built, or
# when a vellumine package is installed already.
set -u
package=${1:?the path of the .deb}
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"
readonly skip_code=77

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIP: $*" >&2
    exit "$skip_code"
}
note() { echo "-- $*"; }
# Runs the command until it succeeds, for up to the given seconds; the
# bounds are generous, because other jobs may share the machine.
waitUntil() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

[ -f "$package" ] || skip "$package is not built (scripts/package)"
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root; run as root (as CI does) to check it"
for tool in apt-get dpkg lintian useradd userdel runuser Xvfb xscreensaver xscreensaver-command xmllint import compare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup)"
done
if dpkg-query -W -f='${Status}' vellumine 2>/dev/null | grep -q "ok installed"; then
    skip "a vellumine package is installed already; this check installs and removes its own"
fi

apt_options=(-y -o DPkg::Lock::Timeout=600)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-debian.XXXXXX")
chmod 755 "$work"
user=vlmcheck$$
xvfb=""
daemon=""
saver=""
installed=no
cleanup() {
    local status=$? pid
    for pid in $saver $daemon $xvfb; do
        kill "$pid" 2>/dev/null
    done
    for pid in $daemon $xvfb; do
        wait "$pid" 2>/dev/null
    done
    id "$user" >/dev/null 2>&1 && userdel --force --remove "$user" >/dev/null 2>&1
    [ "$installed" = yes ] && apt-get "${apt_options[@]}" purge vellumine >"$work/purge-at-exit.log" 2>&1
    if [ "$status" -ne 0 ] && [ "$status" -ne "$skip_code" ]; then
        echo "work directory kept for inspection: $work" >&2
    else
        rm -rf "$work"
    fi
    return "$status"
}
trap cleanup EXIT

useradd --create-home --home-dir "$work/home" --shell /bin/sh "$user" || fail "cannot make the user $user"
as_user() { runuser -u "$user" -- "$@"; }
cp "$package" "$work/"
deb="$work/$(basename "$package")"
chmod 644 "$deb"

# lintian as the ordinary user (as root it only adds a warning about root).
as_user lintian --fail-on error --pedantic --display-info "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
sed 's/^/   lintian: /' "$work/lintian.txt"
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"
note "lintian reports no error"

(cd "$work" && apt "${apt_options[@]}" install "./$(basename "$deb")") >"$work/install.log" 2>&1 ||
    fail "apt install failed: $(tail -n 5 "$work/install.log")"
installed=yes
dpkg-query -L vellumine >"$work/files"
for path in /usr/bin/vellumine /usr/bin/vellumine-show /usr/libexec/xscreensaver/vellumine \
    /usr/share/vellumine/Vellumine.DAT; do
    [ -x "$path" ] || [ -f "$path" ] || fail "the package did not install $path"
done
[ "$(readlink -f /usr/libexec/xscreensaver/vellumine)" = /usr/bin/vellumine ] ||
    fail "/usr/libexec/xscreensaver/vellumine is not the installed program"
for page in vellumine vellumine-show; do
    man -w "$page" >/dev/null 2>&1 || fail "no manual page $page(1)"
done
# The licences: the program's own in the package's copyright file, and the
# demo media's beside the show, each file named with its licence, the texts
# included; the show's copyright text points at that notice.
copyright=/usr/share/doc/vellumine/copyright
grep -q '^License: MIT$' "$copyright" || fail "$copyright does not give the MIT licence"
grep -q 'Permission is hereby granted, free of charge' "$copyright" || fail "$copyright lacks the MIT text"
grep -qi 'no licence has been chosen' "$copyright" && fail "$copyright still says no licence was chosen"
notice=/usr/share/vellumine/Vellumine-media.txt
[ -f "$notice" ] || fail "the demo media's licences are not installed beside the show ($notice)"
grep -q '^/usr/share/planetblupi/music/music003.mid .*GPL-3+' "$notice" || fail "$notice does not list the music's licence"
grep -q '^/usr/share/sounds/alsa/Front_Left.wav .*GPL-2' "$notice" || fail "$notice does not list the sounds' licence"
grep -q 'Creative Commons Attribution 4.0 International Public License' "$notice" || fail "$notice lacks the CC BY 4.0 text"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$notice" || fail "$notice lacks the GPL's text"
vellumine-show info /usr/share/vellumine/Vellumine.DAT 2>&1 | grep -q 'Vellumine-media.txt beside this show' ||
    fail "the demo show's copyright text does not point at Vellumine-media.txt"
note "the program's MIT licence and the demo media's licences are installed"
note "installed: $(wc -l <"$work/files") paths"

# The settings entry against those of the xscreensaver package: the root
# element names the program and gives a label, the command line has the
# argument every installed entry has, there is a description, and the one
# setting is the show: a file or a folder, in the form of xscreensaver-data's
# own file settings, given as the player's last argument.
entry=/usr/share/xscreensaver/config/vellumine.xml
xml() { xmllint --xpath "$1" "$2" 2>/dev/null; }
xmllint --noout "$entry" || fail "$entry is not well-formed"
[ "$(xml 'string(/screensaver/@name)' "$entry")" = vellumine ] || fail "$entry does not name vellumine"
[ -n "$(xml 'string(/screensaver/@_label)' "$entry")" ] || fail "$entry has no label"
[ -n "$(xml 'normalize-space(/screensaver/_description)' "$entry")" ] || fail "$entry has no description"
[ "$(xml 'count(/screensaver/*[not(self::command or self::_description or self::file)])' "$entry")" = 0 ] ||
    fail "$entry offers other settings: $(xml '/screensaver/*[not(self::command or self::_description or self::file)]' "$entry")"
[ "$(xml 'string(/screensaver/file/@arg)' "$entry")" = "%" ] || fail "$entry does not give the show as the last argument"
[ -n "$(xml 'string(/screensaver/file/@_label)' "$entry")" ] || fail "$entry's show setting has no label"
file_settings=$(grep -l '<file ' $(dpkg-query -L xscreensaver-data | grep '/config/.*\.xml$') | wc -l)
[ "$file_settings" -gt 0 ] || fail "no entry of xscreensaver-data has a file setting to compare with"
command_args=$(xml 'string(/screensaver/command/@arg)' "$entry")
others=0
for other in $(dpkg-query -L xscreensaver-data | grep '/config/.*\.xml$'); do
    others=$((others + 1))
    [ "$(xml 'string(/screensaver/command/@arg)' "$other")" = "$command_args" ] ||
        fail "$other starts its hack with \"$(xml 'string(/screensaver/command/@arg)' "$other")\", $entry with \"$command_args\""
    [ "$(xml 'name(/*)' "$other")" = screensaver ] || fail "$other has another root element"
done
[ "$others" -gt 0 ] || fail "xscreensaver-data installs no settings entries to compare with"
note "the settings entry has the form of the $others entries of xscreensaver-data: command \"vellumine $command_args\""

# The user's session: a private Xvfb, a temporary and a runtime folder of
# their own, and xscreensaver's settings with vellumine selected, its command
# line as the settings entry gives it.
mkdir -p "$work/tmp" "$work/runtime" "$work/shots"
chown "$user" "$work/tmp" "$work/runtime" "$work/shots"
chmod 700 "$work/tmp" "$work/runtime"
cat >"$work/home/.xscreensaver" <<EOF
mode:		one
selected:	0
programs:	vellumine $command_args \\n
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
timeout:	1:00:00
EOF
chown "$user" "$work/home/.xscreensaver"
# Started without a shell function around them, so that $! is runuser's pid,
# which passes a SIGTERM on to the program.
startXvfb "$work" 1024x768 runuser -u "$user" -- || fail "Xvfb did not start"
session=(env -i HOME="$work/home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin
    DISPLAY="$display" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime")
in_session() { as_user "${session[@]}" "$@"; }

# The show as it stands in the hold phase of its first slide (4 s in), from
# the installed show and tool.
in_session SDL_AUDIODRIVER=dummy vellumine-show render /usr/share/vellumine/Vellumine.DAT \
    --size 1024x768 --ticks 80 --every 80 --out "$work/tmp/render" >"$work/render.log" 2>&1 ||
    fail "rendering the installed show failed: $(cat "$work/render.log")"
mv "$work/tmp/render/frame-000080.png" "$work/shots/expected.png"
rm -rf "$work/tmp/render"

runuser -u "$user" -- "${session[@]}" xscreensaver -no-splash -verbose >"$work/xscreensaver.log" 2>&1 &
daemon=$!
daemonAnswers() { in_session xscreensaver-command -version >/dev/null 2>&1; }
waitUntil 60 daemonAnswers || fail "xscreensaver did not start: $(tail -n 5 "$work/xscreensaver.log")"
in_session xscreensaver-command -activate >"$work/activate.log" 2>&1 || fail "xscreensaver-command -activate failed"

saverRuns() {
    saver=$(pgrep -u "$user" -x vellumine | head -n 1)
    [ -n "$saver" ]
}
waitUntil 30 saverRuns || fail "xscreensaver did not start vellumine: $(tail -n 5 "$work/xscreensaver.log")"
note "xscreensaver runs \"$(tr '\0' ' ' </proc/"$saver"/cmdline)\" as $user"

# The first slide is held for 4 s; the show starts again from it after it
# has gone round, well within the bound.
differing=""
screenIsTheRender() {
    in_session import -window root "$work/shots/screen.png" 2>/dev/null || return 1
    differing=$(compare -metric AE "$work/shots/screen.png" "$work/shots/expected.png" null: 2>&1 | cut -d' ' -f1)
    [ "$differing" = 0 ]
}
waitUntil 150 screenIsTheRender || fail "the screen never showed the first slide as rendered (${differing:-all} pixels differ at the end; see $work/shots)"
[ -n "$(find "$work/tmp" -name 'JUC*')" ] || fail "no media in the user's TMPDIR while the show plays"
note "the screen shows the first slide exactly as rendered"

in_session xscreensaver-command -deactivate >"$work/deactivate.log" 2>&1 || fail "xscreensaver-command -deactivate failed"
saverEnded() { ! kill -0 "$saver" 2>/dev/null; }
waitUntil 30 saverEnded ||
    fail "vellumine still runs 30 s after -deactivate; the user's processes:
$(ps -u "$user" -o pid,ppid,stat,wchan:24,args)
xscreensaver's log ends:
$(tail -n 12 "$work/xscreensaver.log")"
left=$(find "$work/tmp" -mindepth 1)
[ -z "$left" ] || fail "the user's TMPDIR is not empty after -deactivate: $left"
note "-deactivate ended vellumine and its TMPDIR is empty"

in_session xscreensaver-command -exit >/dev/null 2>&1
wait "$daemon"
daemon=""
apt-get "${apt_options[@]}" purge vellumine >"$work/purge.log" 2>&1 || fail "removing the package failed: $(tail -n 5 "$work/purge.log")"
installed=no
dpkg-query -W -f='${Status}' vellumine 2>/dev/null | grep -q "ok installed" && fail "vellumine is still installed"
while IFS= read -r path; do
    if [ -L "$path" ] || [ -f "$path" ]; then
        fail "$path is left after removing the package"
    elif [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        fail "the folder $path is left after removing the package"
    fi
done <"$work/files"
note "removing the package left none of its files"
