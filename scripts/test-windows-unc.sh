#!/usr/bin/env bash
# The Windows build on a data folder named by a UNC path (\\server\share\...), as an office
# whose PCs reach the share without a drive letter has it. Wine gives every program the
# folder $WINEPREFIX/dosdevices/unc/<server>/<share> as \\<server>\<share>: this script
# makes one (a folder of its own standing for the office's share) in a Wine prefix of its
# own, and runs the Windows focuvia-tool on it:
#   the tables made; a lock taken through the UNC name seen through the UNC name and
#   through the drive letter; two workstations adding, changing and deleting applications
#   at the same time; two taking counters at the same time; the weekly pack (a rewrite of
#   each table); a backup on the share and its restore into another share folder; check.
# What the Windows programs wrote is read back by the Linux focuvia-tool.
# Needs scripts/build-windows.sh app first.
#
#   bash scripts/test-windows-unc.sh
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${FOCUVIA_WIN_CACHE:-$HOME/.cache/focuvia-windows}
APPBUILD=${FOCUVIA_WIN_BUILD:-$ROOT/build-windows}
LINUX_TOOL=${FOCUVIA_LINUX_TOOL:-$ROOT/build-windows-host/tools/focuvia-tool}
WIN_TOOL=$APPBUILD/tools/focuvia-tool.exe
TRIPLE=x86_64-w64-mingw32
[[ -f "$WIN_TOOL" && -x "$LINUX_TOOL" ]] || { echo "run scripts/build-windows.sh app first" >&2; exit 2; }
WINE=wine; [[ -x /usr/lib/wine/wine64 ]] && { WINE=/usr/lib/wine/wine64; export WINELOADER=$WINE; }
TMP=$(mktemp -d /tmp/focuvia-unc.XXXXXX)
export WINEPREFIX=$TMP/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(winpath "$CACHE/prefix/bin");$(winpath /usr/lib/gcc/$TRIPLE/12-posix);$(winpath /usr/$TRIPLE/lib)"
printf '[Paths]\nPrefix=%s\nPlugins=plugins\n' "$(winpath "$CACHE/prefix" | tr '\\' /)" > "$APPBUILD/tools/qt.conf"
"$WINE" wineboot -i >/dev/null 2>&1; wineserver -w

# The share \\focuvia-srv\date, and the office's data folder on it (a name with ș and ț).
SHARE=$TMP/share
mkdir -p "$SHARE" "$WINEPREFIX/dosdevices/unc/focuvia-srv"
ln -sfn "$SHARE" "$WINEPREFIX/dosdevices/unc/focuvia-srv/date"
DATA_UNC='\\focuvia-srv\date\Asistență socială\Data'
DATA="$SHARE/Asistență socială/Data"

failures=0
check() { # check <what> <command...>
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "   ok: $what"; else echo "   FAILED: $what"; failures=$((failures + 1)); fi
}
win() { "$WINE" "$WIN_TOOL" "$@"; }
# sql_value <folder> <statement>: the one value a query gives, read by the Linux tool.
sql_value() { "$LINUX_TOOL" sql "$1" "$2" | sed -n 2p | tr -d '\r'; }

echo "== Wine prefix $WINEPREFIX, $DATA_UNC is $DATA"
echo "== the tables made on the share"
win init "$DATA_UNC" > "$TMP/init.txt" 2>&1; rc=$?
check "focuvia-tool init \\\\focuvia-srv\\... ended with 0 (got $rc)" test "$rc" -eq 0
for t in Cereri.dbf Oameni.dbf Log.dbf; do  # whatever the case of the name
  check "$t on the share" test -n "$(find "$DATA" -maxdepth 1 -iname "$t")"
done
win settings "$DATA_UNC" set VARIABILE LUNA_LUCRU 11.2024 >/dev/null
check "the setting read back through the UNC name" \
  test "$(win settings "$DATA_UNC" get VARIABILE LUNA_LUCRU | tr -d '\r')" = 11.2024

echo "== a lock taken through the UNC name"
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$TMP/probe.exe" scripts/wine-lock-probe.c
"$WINE" "$TMP/probe.exe" "$DATA_UNC\\Cereri.dbf" x 6000 > "$TMP/probe.out" &
holder=$!
for _ in $(seq 50); do grep -q locked "$TMP/probe.out" 2>/dev/null && break; sleep 0.2; done
check "held (exclusive)" grep -q locked "$TMP/probe.out"
"$WINE" "$TMP/probe.exe" "$DATA_UNC\\Cereri.dbf" s 0; rc=$?
check "another process is refused through the UNC name (exit $rc)" test "$rc" -eq 4
"$WINE" "$TMP/probe.exe" "$(winpath "$DATA")\\Cereri.dbf" s 0; rc=$?
check "and through the drive letter (exit $rc)" test "$rc" -eq 4
wait "$holder"
"$WINE" "$TMP/probe.exe" "$DATA_UNC\\Cereri.dbf" x 0 >/dev/null; rc=$?
check "free again once the holder ended (exit $rc)" test "$rc" -eq 0

echo "== two workstations at the same time: applications and counters"
win soak "$DATA_UNC" 1 40 "$(winpath "$TMP/journal1.txt")" 11 > "$TMP/soak1.txt" 2>&1 & s1=$!
win soak "$DATA_UNC" 2 40 "$(winpath "$TMP/journal2.txt")" 22 > "$TMP/soak2.txt" 2>&1 & s2=$!
win next-id "$DATA_UNC" UNC 30 > "$TMP/ids1.txt" 2>&1 & n1=$!
win next-id "$DATA_UNC" UNC 30 > "$TMP/ids2.txt" 2>&1 & n2=$!
wait $s1; r1=$?; wait $s2; r2=$?; wait $n1; r3=$?; wait $n2; r4=$?
check "workstation 1 ended with 0 (got $r1)" test "$r1" -eq 0
check "workstation 2 ended with 0 (got $r2)" test "$r2" -eq 0
check "both counter takers ended with 0 (got $r3, $r4)" test "$r3" -eq 0 -a "$r4" -eq 0
# What the journals say is there: the applications added, less those deleted.
kept=0
for j in "$TMP/journal1.txt" "$TMP/journal2.txt"; do
  kept=$((kept + $(grep -c '^A ' "$j") - $(grep -c '^D ' "$j")))
done
rows=$(sql_value "$DATA" "SELECT COUNT(*) FROM Cereri")
echo "   applications the journals keep: $kept, in Cereri: $rows"
check "every application of both workstations is there, no more" test "$rows" = "$kept" -a "$kept" -gt 0
check "no number taken twice" test -z "$("$LINUX_TOOL" sql "$DATA" "SELECT NRCRT FROM Cereri GROUP BY NRCRT HAVING COUNT(*) > 1" | sed 1d)"
ids=$(cat "$TMP/ids1.txt" "$TMP/ids2.txt" | tr -d '\r' | sort -n | uniq | wc -l)
check "60 counter values, all different (got $ids)" test "$ids" -eq 60
check "the counter values are 1 to 60" test "$(cat "$TMP/ids1.txt" "$TMP/ids2.txt" | tr -d '\r' | sort -n | tail -1)" = 60

echo "== the weekly pack on the share"
live=$(sql_value "$DATA" "SELECT COUNT(*) FROM Cereri")
win check "$DATA_UNC" > "$TMP/before.txt" 2>&1
check "before it, Cereri holds deleted rows" grep -Eq "Cereri.dbf \([0-9]+ inregistrari, [1-9][0-9]* ster" "$TMP/before.txt"
win settings "$DATA_UNC" set CONST LASTPACK 0 >/dev/null
win init "$DATA_UNC" > "$TMP/pack.txt" 2>&1; rc=$?
check "init with the pack due ended with 0 (got $rc)" test "$rc" -eq 0
check "the pack is recorded as done" test "$(win settings "$DATA_UNC" get CONST LASTPACK | tr -d '\r')" != 0
win check "$DATA_UNC" > "$TMP/check.txt" 2>&1; rc=$?
check "focuvia-tool check ended with 0 (got $rc)" test "$rc" -eq 0
check "Cereri has no deleted rows left" grep -q "Cereri.dbf ($live inregistrari, 0 sterse)" "$TMP/check.txt"
check "no table left beside (.old)" test -z "$(find "$DATA" -name '*.old')"

echo "== a backup on the share, restored into another share folder"
BACKUP_UNC='\\focuvia-srv\date\Salvari\salvare.VX3'
mkdir -p "$SHARE/Salvari"
win backup "$DATA_UNC" "$BACKUP_UNC" > "$TMP/backup.txt" 2>&1; rc=$?
check "focuvia-tool backup ended with 0 (got $rc)" test "$rc" -eq 0
check "salvare.VX3 on the share" test -s "$SHARE/Salvari/salvare.VX3"
check "its entries list through the UNC name" win list "$BACKUP_UNC"
RESTORE_UNC='\\focuvia-srv\date\Restaurat\Data'
win init "$RESTORE_UNC" >/dev/null 2>&1
win restore "$RESTORE_UNC" "$BACKUP_UNC" > "$TMP/restore.txt" 2>&1; rc=$?
check "focuvia-tool restore ended with 0 (got $rc)" test "$rc" -eq 0
check "the restored folder has the same applications" \
  test "$(sql_value "$SHARE/Restaurat/Data" "SELECT COUNT(*) FROM Cereri")" = "$rows"
check "and the same members" test "$(sql_value "$SHARE/Restaurat/Data" "SELECT COUNT(*) FROM Oameni")" = \
  "$(sql_value "$DATA" "SELECT COUNT(*) FROM Oameni")"

wineserver -k 2>/dev/null
if ((failures == 0)); then rm -rf "$TMP"; else echo "   (left for a look: $TMP)"; fi
echo "== UNC checks: $failures failed"
((failures == 0))
