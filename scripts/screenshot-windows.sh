#!/usr/bin/env bash
# Pictures of the Windows program under Wine, with the windows platform on Xvfb and the
# openbox window manager (so the title bars show): its main window and the register of
# applications, on a data folder with a few applications whose names hold ș and ț.
# Needs scripts/build-windows.sh app and the Linux focuvia-tool (build/tools) for the data.
# Writes docs/windows/main-window-wine.png and docs/windows/register-wine.png.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${FOCUVIA_WIN_CACHE:-$HOME/.cache/focuvia-windows}
APPBUILD=${FOCUVIA_WIN_BUILD:-$ROOT/build-windows}
TOOL=${FOCUVIA_LINUX_TOOL:-$ROOT/build/tools/focuvia-tool}
WINE=wine; [[ -x /usr/lib/wine/wine64 ]] && { WINE=/usr/lib/wine/wine64; export WINELOADER=$WINE; }
export WINEPREFIX=$(mktemp -d /tmp/focuvia-shots.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(winpath "$CACHE/prefix/bin");$(winpath /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winpath /usr/x86_64-w64-mingw32/lib)"
"$WINE" wineboot -i >/dev/null 2>&1; wineserver -w

# The program keeps its local data beside itself (a writable program folder).
DATA=$APPBUILD/Data
rm -rf "$DATA"
"$TOOL" init "$DATA" >/dev/null
"$TOOL" settings "$DATA" set SETARI PRIMARIA "Bârlad" >/dev/null
"$TOOL" settings "$DATA" set SETARI JUDET VASLUI >/dev/null
"$TOOL" settings "$DATA" set SETARI SIRUES 4467720 >/dev/null
"$TOOL" settings "$DATA" set VARIABILE LUNA_LUCRU 12.2023 >/dev/null
i=0
for name in "Ștefan Țurcanu" "Ioana Mureșan" "Țiței Lăcrămioara" "Gheorghe Șerban" "Maria Pițigoi" "Ion Știrbu"; do
  i=$((i + 1))
  # applications of December 2023 (month key 24287), aid from that month for 4 months
  "$TOOL" sql "$DATA" "INSERT INTO Cereri (NRCRT, LUNADEC, LUNACRT, NR_CERE, DATACERE, NR_LUNI, SUBSEMN, CNP, LOCALIT, ADRESA, NR_MEMBRI, TVENIT, STATUT) VALUES (?, 24287, 24287, ?, ?, 4, ?, ?, 'Bârlad', ?, 2, ?, 'APROBAT')" \
    "$i" "$i" "2023-12-0$i" "$name" "18001011234$i$i" "Str. Oțelarilor nr. $i" "$((i * 350)).50" >/dev/null
done

DISPLAY_NR=${FOCUVIA_SHOT_DISPLAY:-94}
Xvfb ":$DISPLAY_NR" -screen 0 1366x768x24 >/dev/null 2>&1 & xvfb=$!
sleep 2
export DISPLAY=":$DISPLAY_NR"
openbox >/dev/null 2>&1 & wm=$!
sleep 1
"$WINE" "$(winpath "$APPBUILD/focuvia.exe")" >/dev/null 2>&1 & prog=$!
sleep 20
click() { xdotool mousemove "$1" "$2" click 1; sleep "$3"; }
click 57 68 5     # Administrare: no password yet, the message says so
click 680 470 4   # OK: the bar unlocks
import -window root "$ROOT/docs/windows/main-window-wine.png"
click 154 68 8    # Cereri: the register of the working month
import -window root "$ROOT/docs/windows/register-wine.png"
kill "$prog" "$wm" "$xvfb" 2>/dev/null
wineserver -k 2>/dev/null
echo "docs/windows/main-window-wine.png, docs/windows/register-wine.png"
