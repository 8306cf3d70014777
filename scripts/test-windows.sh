#!/usr/bin/env bash
# Runs the cross-built Windows test programs under Wine and prints, for each, how many
# tests passed and failed; the tests that cannot run under Wine are listed with the reason
# and left out. Builds first (scripts/build-windows.sh deps app) unless FOCUVIA_WIN_NOBUILD=1.
#
#   bash scripts/test-windows.sh                 every test program
#   bash scripts/test-windows.sh storage core    only these
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${FOCUVIA_WIN_CACHE:-$HOME/.cache/focuvia-windows}
PREFIX=$CACHE/prefix
APPBUILD=${FOCUVIA_WIN_BUILD:-$ROOT/build-windows}
TRIPLE=x86_64-w64-mingw32
TIMEOUT=${FOCUVIA_WIN_TEST_TIMEOUT:-1800}

if [[ "${FOCUVIA_WIN_NOBUILD:-0}" != "1" ]]; then
  bash scripts/build-windows.sh deps || exit 1
  bash scripts/build-windows.sh app || exit 1
fi

# A Wine prefix of our own, made once; no Wine debug chatter.
export WINEPREFIX=${FOCUVIA_WINEPREFIX:-$CACHE/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono / Gecko installer dialogs
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "== making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The DLLs (ours, Qt's, MinGW's runtime) are found through WINEPATH; the Qt plugins
# through a qt.conf beside each program.
export WINEPATH="$(winpath "$PREFIX/bin");$(winpath /usr/lib/gcc/$TRIPLE/12-posix);$(winpath /usr/$TRIPLE/lib)"
for dir in "$APPBUILD" "$APPBUILD/tests" "$APPBUILD/tools"; do
  [[ -d "$dir" ]] && printf '[Paths]\nPrefix=%s\nPlugins=plugins\n' "$(winpath "$PREFIX" | tr '\\' /)" > "$dir/qt.conf"
done
export FOCUVIA_TOOL="$(winpath "$APPBUILD/tools/focuvia-tool.exe")"
export FOCUVIA_LOCK_TIMEOUT_MS=${FOCUVIA_LOCK_TIMEOUT_MS:-20000}

# Tests left out under Wine, each with its reason (gtest filter patterns).
declare -A SKIP=(
  # Linux-only fixtures: fork(), POSIX signals, /proc.
  ["scale:*Fork*"]="uses fork(), which Windows has not"
  # Other programs the tests call to read our files back.
  ["*:*LibreOffice*"]="LibreOffice is not installed inside the Wine prefix"
  ["*:*Interop*"]="reads our files with Linux programs (dbfread, ogr2ogr, openpyxl)"
  # The Linux desktop's own conventions.
  ["services:*Desktop*"]="writes a freedesktop .desktop file and MIME entry: Linux only"
  ["*:*Permission*"]="POSIX permission bits: Windows has ACLs"
)

programs=()
if (($#)); then
  for n in "$@"; do programs+=("$APPBUILD/tests/test_$n.exe"); done
else
  programs=("$APPBUILD"/tests/test_*.exe)
fi

total_pass=0 total_fail=0 summary=()
mkdir -p "$APPBUILD/wine-results"
for exe in "${programs[@]}"; do
  name=$(basename "$exe" .exe); short=${name#test_}
  [[ -f "$exe" ]] || { summary+=("$name: not built"); continue; }
  neg=""
  for key in "${!SKIP[@]}"; do
    prog=${key%%:*}; pat=${key#*:}
    [[ "$prog" == "*" || "$prog" == "$short" ]] && neg+="${neg:+:}$pat"
  done
  xml=$APPBUILD/wine-results/$name.xml; rm -f "$xml"
  start=$(date +%s)
  (cd "$APPBUILD/tests" && timeout "$TIMEOUT" wine "$exe" -platform offscreen \
      --gtest_filter="*${neg:+-$neg}" --gtest_output="xml:$(winpath "$xml")" \
      > "$APPBUILD/wine-results/$name.log" 2>&1)
  rc=$?
  secs=$(( $(date +%s) - start ))
  if [[ -f "$xml" ]]; then
    tests=$(grep -o 'tests="[0-9]*"' "$xml" | head -1 | tr -dc 0-9)
    failures=$(grep -o 'failures="[0-9]*"' "$xml" | head -1 | tr -dc 0-9)
    disabled=$(grep -o 'disabled="[0-9]*"' "$xml" | head -1 | tr -dc 0-9)
    skipped=$(grep -c '<skipped' "$xml" || true)
    pass=$(( tests - failures - ${disabled:-0} - skipped ))
    total_pass=$((total_pass + pass)); total_fail=$((total_fail + failures))
    line="$name: $pass passed, $failures failed, $skipped skipped (${secs}s)"
    ((failures > 0)) && line+=" -- failed: $(grep -B0 -o '<testcase name="[^"]*"[^>]*classname="[^"]*"' "$xml" >/dev/null; \
        awk '/<testcase /{n=$0} /<failure/{match(n,/name="[^"]*"/); t=substr(n,RSTART+6,RLENGTH-7); match(n,/classname="[^"]*"/); c=substr(n,RSTART+11,RLENGTH-12); print c"."t}' "$xml" | sort -u | tr '\n' ' ')"
  else
    line="$name: did not finish (exit $rc after ${secs}s; see wine-results/$name.log)"
    total_fail=$((total_fail + 1))
  fi
  echo "$line"; summary+=("$line")
done

echo
echo "== Windows tests under Wine: $total_pass passed, $total_fail failed"
echo "== left out under Wine:"
for key in "${!SKIP[@]}"; do echo "   ${key}: ${SKIP[$key]}"; done
((total_fail == 0))
