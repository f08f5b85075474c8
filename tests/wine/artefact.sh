#!/usr/bin/env bash
# The built Vellumine.scr itself: a 32-bit, large-address-aware GUI program
# that needs no DLL but the system's, with the string table, dialog 2003
# control by control, the icon and a DPI-aware manifest compiled in.
set -u
scr=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
if [ ! -f "$scr" ]; then
    # In CI the build always makes the .scr, so its absence is a fault there.
    [ "${CI:-}" = true ] && fail "$scr is not built"
    echo "SKIP: $scr is not built" >&2
    exit 77
fi
for tool in i686-w64-mingw32-objdump i686-w64-mingw32-windres; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/vellumine-artefact.XXXXXX")
trap 'rm -rf "$work"' EXIT

i686-w64-mingw32-objdump -p "$scr" >"$work/headers" || fail "objdump cannot read $scr"
grep -q 'file format pei-i386' "$work/headers" || fail "not a 32-bit x86 program"
grep -q 'Subsystem.*(Windows GUI)' "$work/headers" || fail "not a GUI program"
# Linked large-address-aware: more than 2 GB of address space for the pictures.
grep -q '^[[:space:]]*large address aware$' "$work/headers" || fail "not large-address-aware"
sed -n 's/^[[:space:]]*DLL Name: //p' "$work/headers" | tr '[:upper:]' '[:lower:]' | sort >"$work/dlls"
system_dlls="advapi32.dll avifil32.dll comctl32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll msvfw32.dll ole32.dll shell32.dll user32.dll winmm.dll"
while read -r dll; do
    case " $system_dlls " in
    *" $dll "*) ;;
    *) fail "imports $dll, which Windows does not ship" ;;
    esac
done <"$work/dlls"

i686-w64-mingw32-windres -i "$scr" -O rc >"$work/resources.rc" 2>"$work/windres.err" ||
    fail "windres cannot read the resources: $(cat "$work/windres.err")"
grep -qx '  1, "Vellumine"' "$work/resources.rc" || fail "string 1 is not \"Vellumine\""
grep -qx '  1001, "control.ini"' "$work/resources.rc" || fail "string 1001 is not \"control.ini\""

sed -n '/^2003 DIALOG/,/^END/p' "$work/resources.rc" >"$work/dialog"
cat >"$work/expected" <<'DIALOG'
2003 DIALOG 34, 32, 255, 210
STYLE 0x80c800c0
CAPTION "Vellumine"
FONT 8, "Helv"
BEGIN
  CONTROL "&Time interval:", 50, "STATIC", 0x50000000, 147, 148, 55, 8
  EDITTEXT 101, 202, 145, 17, 12, 0x50810000
  CONTROL "ms", 65535, "STATIC", 0x50000000, 223, 148, 12, 10
  DEFPUSHBUTTON "OK", 1, 11, 150, 49, 16, 0x50030001
  PUSHBUTTON "Cancel", 2, 73, 150, 49, 16, 0x50010000
  LTEXT "Created By:", 65535, 9, 74, 44, 9, 0x50020000
  EDITTEXT 1001, 53, 74, 185, 29, 0x50810804
  LTEXT "Copyright:", 65535, 9, 112, 38, 9, 0x50020000
  EDITTEXT 1002, 53, 112, 185, 29, 0x50810804
  CONTROL "", 1003, "STATIC", 0x50000007, 13, 7, 228, 57
  LTEXT "&Monitors:", 51, 9, 175, 38, 9, 0x50020000
  COMBOBOX 1004, 53, 173, 120, 60, 0x50210003
  LTEXT "Show:", 1010, 9, 193, 38, 9, 0x50020000
  EDITTEXT 1011, 53, 191, 130, 12, 0x50810880
  PUSHBUTTON "C&hoose...", 1012, 189, 190, 49, 14, 0x50010000
END
DIALOG
diff -u "$work/expected" "$work/dialog" >&2 || fail "dialog 2003 differs from its template"

grep -q '^100 14 /\* RT_GROUP_ICON \*/' "$work/resources.rc" || fail "no icon group 100"
grep -q '^1 24 /\* RT_MANIFEST \*/' "$work/resources.rc" || fail "no manifest"
grep -q 'dpiAware.*>true</dpiAware>' "$work/resources.rc" || fail "the manifest does not declare DPI awareness"
echo "-- $(wc -l <"$work/dlls") system DLLs, strings, dialog 2003, icon and manifest as built"
