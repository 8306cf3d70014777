#!/usr/bin/env bash
# Byte-identity of the files the two builds write: the Linux focuvia-tool and the Windows
# one (under Wine) each make a data folder from nothing and write the same documents from
# it; every file is then compared byte for byte. Needs scripts/build-windows.sh app first.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${FOCUVIA_WIN_CACHE:-$HOME/.cache/focuvia-windows}
LINUX_TOOL=${FOCUVIA_LINUX_TOOL:-$ROOT/build-windows-host/tools/focuvia-tool}
WIN_TOOL=$ROOT/build-windows/tools/focuvia-tool.exe
export WINEPREFIX=${FOCUVIA_WINEPREFIX:-$CACHE/wine} WINEDEBUG=-all
# The 64-bit programs run with Wine's 64-bit loader: once wine32 is installed (for the
# 32-bit installer), "wine" is the 32-bit loader, which cannot start them in a prefix
# made without it.
WINE=wine
if [[ -x /usr/lib/wine/wine64 ]]; then
  WINE=/usr/lib/wine/wine64
  export WINELOADER=$WINE
fi
winpath() { printf 'Z:%s' "${1//\//\\}"; }
P=$CACHE/prefix
export WINEPATH="$(winpath "$P/bin");$(winpath /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winpath /usr/x86_64-w64-mingw32/lib)"
OUT=$(mktemp -d /tmp/focuvia-compare.XXXXXX)

# steps <tool runner> <folder>: the same commands for both builds.
steps() {
  local run=$1 dir=$2 p=$3
  $run init "$p/Data" >/dev/null
  $run settings "$p/Data" set SETARI PRIMARIA "Bârlad ș ț" >/dev/null
  $run settings "$p/Data" set VARIABILE LUNA_LUCRU 11.2024 >/dev/null
  # A few applications, one of them deleted, and the weekly pack made due again: the next
  # start packs the tables (the rewrite of a table).
  local i
  for i in 1 2 3 4 5; do
    $run sql "$p/Data" "INSERT INTO Cereri (NRCRT, LUNACRT, SUBSEMN, CNP, LOCALIT, NR_MEMBRI, TVENIT, STATUT) VALUES (?, 11, ?, ?, 'Bârlad', 2, ?, 'ACORDAT')" \
      "$i" "Ștefan Țurcanu $i" "180010112345$i" "$((i * 350)).50" >/dev/null
  done
  $run sql "$p/Data" "DELETE FROM Cereri WHERE NRCRT = 3" >/dev/null
  $run settings "$p/Data" set CONST LASTPACK 0 >/dev/null
  $run init "$p/Data" > "$dir/pack.txt"
  $run anpis "$p/Data" --out "$p/anpis" --month 11.2024 >/dev/null
  $run f2201 "$p/Data" --out "$p/f2201" --month 11.2024 >/dev/null
  $run referats "$p/Data" --from 1 --to 5 --out "$p/referat.rtf" --month 11.2024 >/dev/null
  $run lists "$p/Data" --out "$p/lists" --month 11.2024 >/dev/null
  $run backup "$p/Data" "$p/salvare.VX3" >/dev/null
}
linux() { "$LINUX_TOOL" "$@"; }
windows() { "$WINE" "$WIN_TOOL" "$@"; }
mkdir -p "$OUT/linux" "$OUT/windows"
steps linux "$OUT/linux" "$OUT/linux"
steps windows "$OUT/windows" "$(winpath "$OUT/windows")"

# A workbook's zip entries carry the time they were written: its parts are compared.
same_parts() {
  local t; t=$(mktemp -d)
  mkdir -p "$t/a" "$t/b"
  (cd "$t/a" && unzip -q "$1") && (cd "$t/b" && unzip -q "$2") && diff -r "$t/a" "$t/b" >/dev/null
  local rc=$?; rm -rf "$t"; return $rc
}
# The change log holds the time of day of each entry and the folder each export went to
# (each build wrote into its own folder, Windows with backslashes): its rows are compared
# without the time and the folder.
log_rows() {
  "$LINUX_TOOL" sql "$(dirname "$1")" \
    "SELECT IDLOG, DATAL, UTILIZATOR, substr(ACTIUNE, 1, instr(ACTIUNE || ' -> ', ' -> ')) FROM \"$1\""
}
same_log() { diff <(log_rows "$1") <(log_rows "$2") >/dev/null; }
same=0 stamps=0 logs=0 differ=0 only=0
# compare_tree <linux folder> <windows folder> <label prefix>
compare_tree() {
  local a=$1 b=$2 label=$3 f
  while IFS= read -r f; do
    if [[ ! -f "$b/$f" ]]; then echo "only from Linux: $label$f"; only=$((only + 1)); continue; fi
    if cmp -s "$a/$f" "$b/$f"; then same=$((same + 1))
    elif [[ "$f" == *.xlsx ]] && same_parts "$a/$f" "$b/$f"; then
      echo "same parts, other zip time stamps: $label$f"; stamps=$((stamps + 1))
    elif [[ "${f,,}" == */log.dbf ]] && same_log "$a/$f" "$b/$f"; then
      echo "same change-log rows apart from the time of day and the folder: $label$f"; logs=$((logs + 1))
    elif [[ "$f" == *.VX3 ]]; then
      # An archive: both unpacked (by the Linux tool) and compared entry by entry.
      local ua ub; ua=$(mktemp -d); ub=$(mktemp -d)
      if "$LINUX_TOOL" unpack "$a/$f" "$ua" >/dev/null && "$LINUX_TOOL" unpack "$b/$f" "$ub" >/dev/null; then
        echo "archive $label$f, entry by entry:"
        compare_tree "$ua" "$ub" "  $f:"
      else
        echo "DIFFERENT (cannot unpack): $label$f"; differ=$((differ + 1))
      fi
      rm -rf "$ua" "$ub"
    else echo "DIFFERENT: $label$f"; differ=$((differ + 1)); fi
  done < <(cd "$a" && find . -type f | sort)
  while IFS= read -r f; do
    [[ -f "$a/$f" ]] || { echo "only from Windows: $label$f"; only=$((only + 1)); }
  done < <(cd "$b" && find . -type f | sort)
}
compare_tree "$OUT/linux" "$OUT/windows" ""
echo "== $same files byte-identical, $stamps workbooks identical apart from zip time stamps, $logs change logs with the same rows apart from times and folders, $differ different, $only written by one build only ($OUT)"
((differ == 0 && only == 0))
