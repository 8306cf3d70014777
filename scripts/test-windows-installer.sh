#!/usr/bin/env bash
# Runs the NSIS installer under Wine in a Wine prefix of its own and checks what it does:
# it refuses a system older than Windows 10 1809, installs silently (/S) into Program
# Files with the shortcuts, the .VX3 association and the per-machine data folder, the
# installed program starts and makes its tables there, and the uninstaller removes the
# program but keeps the data. Then a silent install onto a network folder
# (/SERVER=\\server\share\..., reached through Wine's dosdevices/unc): SERVER is stored as
# the data page stores it, and the installed program starts in network mode on that folder.
# Debian's NSIS makes 32-bit installers: Wine needs wine32 (scripts/build-windows.sh
# installs it with the i386 architecture).
#
#   bash scripts/test-windows-installer.sh [setup.exe]
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VERSION=$(sed -n 's/^project(Focuvia VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
SETUP=${1:-$ROOT/dist/windows/Focuvia-$VERSION-setup.exe}
[[ -f "$SETUP" ]] || { echo "no installer $SETUP: run scripts/build-windows.sh first" >&2; exit 2; }
export WINEPREFIX=$(mktemp -d /tmp/focuvia-installer.XXXXXX)/prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
C=$WINEPREFIX/drive_c
failures=0
check() { # check <what> <command...>
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "   ok: $what"; else echo "   FAILED: $what"; failures=$((failures + 1)); fi
}
# /reg:64: with wine32 present, "wine reg" is the 32-bit reg.exe, which sees the 32-bit view.
regval() { wine reg query "$1" /ve /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }

echo "== Wine prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1; wineserver -w

echo "== as Windows 7: the installer refuses"
wine winecfg -v win7 >/dev/null 2>&1
wine "$SETUP" /S; rc=$?; wineserver -w
check "refused (exit code $rc)" test "$rc" -ne 0
check "nothing installed" test ! -e "$C/Program Files/Focuvia/focuvia.exe"

echo "== as Windows 10: silent install"
wine winecfg -v win10 >/dev/null 2>&1
wine "$SETUP" /S; rc=$?; wineserver -w
check "installer ended with 0 (got $rc)" test "$rc" -eq 0
for f in focuvia.exe focuvia-tool.exe focuvia-updater.exe uninstall.exe Qt6Core.dll \
         platforms/qwindows.dll tls/qschannelbackend.dll libstdc++-6.dll; do
  check "Program Files\\Focuvia\\$f" test -f "$C/Program Files/Focuvia/$f"
done
check "ProgramData\\Focuvia\\Data" test -d "$C/ProgramData/Focuvia/Data"
check "Start-menu shortcut" test -f "$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Focuvia/Focuvia.lnk"
check "desktop shortcut" test -f "$C/users/Public/Desktop/Focuvia.lnk"
check ".VX3 is Focuvia.Salvare" test "$(regval 'HKLM\Software\Classes\.VX3')" = Focuvia.Salvare
check "its name is \"Focuvia: salvare\"" test "$(regval 'HKLM\Software\Classes\Focuvia.Salvare')" = "Focuvia: salvare"
check "uninstall entry" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Focuvia' /v DisplayVersion /reg:64

echo "== the installed program makes its tables in the per-machine data folder"
wine "C:\\Program Files\\Focuvia\\focuvia-tool.exe" init 'C:\ProgramData\Focuvia\Data' >/dev/null; rc=$?
check "focuvia-tool init ended with 0 (got $rc)" test "$rc" -eq 0
check "Cereri.dbf made" test -f "$C/ProgramData/Focuvia/Data/Cereri.dbf"

echo "== silent uninstall keeps the data"
wine "C:\\Program Files\\Focuvia\\uninstall.exe" /S; wineserver -w
# NSIS's uninstaller copies itself away and runs from there: wait for it to end.
for _ in $(seq 60); do [[ -e "$C/Program Files/Focuvia/focuvia.exe" ]] || break; sleep 1; done
check "program removed" test ! -e "$C/Program Files/Focuvia/focuvia.exe"
check "shortcut removed" test ! -e "$C/users/Public/Desktop/Focuvia.lnk"
check ".VX3 association removed" test -z "$(regval 'HKLM\Software\Classes\.VX3')"
check "data kept" test -f "$C/ProgramData/Focuvia/Data/Cereri.dbf"
echo "== silent install onto a network folder: /SERVER=\\\\focuvia-srv\\date\\Date Focuvia"
# Wine reaches \\<server>\<share> through dosdevices/unc/<server>/<share>: a folder here
# stands for the office's share.
SHARE=$(dirname "$WINEPREFIX")/share
mkdir -p "$SHARE/Date Focuvia" "$WINEPREFIX/dosdevices/unc/focuvia-srv"
ln -sfn "$SHARE" "$WINEPREFIX/dosdevices/unc/focuvia-srv/date"
SERVER='\\focuvia-srv\date\Date Focuvia'
wine "$SETUP" /S "/SERVER=$SERVER"; rc=$?; wineserver -w
check "installer ended with 0 (got $rc)" test "$rc" -eq 0
check "Program Files\\Focuvia\\focuvia.exe" test -f "$C/Program Files/Focuvia/focuvia.exe"
# The data page stores the folder as SERVER in the per-machine settings, section 95.
stored=$(sed -n '/^\[95\]/,/^\[/s/^SERVER=//p' "$C/ProgramData/Focuvia/DOD.dII" | tr -d '\r')
check "DOD.dII holds SERVER=$SERVER (got \"$stored\")" test "$stored" = "$SERVER"
echo "== the installed program starts in network mode on that folder"
# The office's tables on the share, with the weekly pack due: the program's start packs
# the tables of the folder it works on and writes its start in that folder's change log.
wine "C:\\Program Files\\Focuvia\\focuvia-tool.exe" init "$SERVER" >/dev/null; rc=$?
check "focuvia-tool init on the share ended with 0 (got $rc)" test "$rc" -eq 0
wine "C:\\Program Files\\Focuvia\\focuvia-tool.exe" settings "$SERVER" set CONST LASTPACK 0 >/dev/null
rm -rf "$C/ProgramData/Focuvia/Data"/*
wine "C:\\Program Files\\Focuvia\\focuvia.exe" -platform offscreen >/dev/null 2>&1 &
# Waited for through the settings file only: a table held open by this script meanwhile
# would make the start skip its packing.
TOOL="C:\\Program Files\\Focuvia\\focuvia-tool.exe"
packed=no
for _ in $(seq 120); do
  [[ "$(wine "$TOOL" settings "$SERVER" get CONST LASTPACK 2>/dev/null | tr -d '\r')" =~ ^[1-9] ]] && { packed=yes; break; }
  sleep 1
done
check "it packed the share's tables (LASTPACK recorded there)" test "$packed" = yes
logged=no
for _ in $(seq 60); do
  wine "$TOOL" sql "$SERVER" "SELECT COUNT(*) FROM Log WHERE ACTIUNE LIKE 'Pornire program%'" 2>/dev/null \
    | tr -d '\r' | sed -n 2p | grep -qx '[1-9][0-9]*' && { logged=yes; break; }
  sleep 1
done
check "its start is in the share's change log" test "$logged" = yes
check "no tables made in the local data folder" test ! -e "$C/ProgramData/Focuvia/Data/Cereri.dbf"
check "nothing written beside the program (Program Files)" test ! -e "$C/Program Files/Focuvia/Data"
wineserver -k 2>/dev/null
if ((failures == 0)); then rm -rf "$(dirname "$WINEPREFIX")"; else echo "   (left for a look: $(dirname "$WINEPREFIX"))"; fi
echo "== installer checks: $failures failed"
((failures == 0))
