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
# The 64-bit programs run with Wine's 64-bit loader: once wine32 is installed (for the
# 32-bit installer), "wine" is the 32-bit loader, which cannot start them in a prefix
# made without it.
WINE=wine
if [[ -x /usr/lib/wine/wine64 ]]; then
  WINE=/usr/lib/wine/wine64
  export WINELOADER=$WINE
fi
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "== making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# The widget tests point Qt's offscreen platform at %WINDIR%\Fonts, where a PC keeps its
# fonts (tests/support/WidgetFonts.h). Wine draws with its own fonts from elsewhere and
# leaves that folder empty: its TrueType fonts (Debian's fonts-wine, Tahoma among them,
# the message font Wine gives programs) are linked there.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
for f in /usr/share/wine/fonts/*.ttf; do
  [[ -e "$f" ]] && ln -sfn "$f" "$WINEPREFIX/drive_c/windows/Fonts/$(basename "$f")"
done

# The automatic-save folder goes on the first of the drives D: to G: there is: the prefix
# gets an E: drive (a folder of the build) and no D:, so the rule is seen to go past D:.
DRIVE_E=$APPBUILD/wine-drive-e
mkdir -p "$DRIVE_E"; rm -rf "$DRIVE_E"/*
rm -f "$WINEPREFIX/dosdevices/d:"
ln -sfn "$DRIVE_E" "$WINEPREFIX/dosdevices/e:"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The DLLs (ours, Qt's, MinGW's runtime) are found through WINEPATH; the Qt plugins
# through a qt.conf beside each program.
export WINEPATH="$(winpath "$PREFIX/bin");$(winpath /usr/lib/gcc/$TRIPLE/12-posix);$(winpath /usr/$TRIPLE/lib)"
for dir in "$APPBUILD" "$APPBUILD/tests" "$APPBUILD/tools"; do
  [[ -d "$dir" ]] && printf '[Paths]\nPrefix=%s\nPlugins=plugins\n' "$(winpath "$PREFIX" | tr '\\' /)" > "$dir/qt.conf"
done
export FOCUVIA_TOOL="$(winpath "$APPBUILD/tools/focuvia-tool.exe")"
export FOCUVIA_LOCK_TIMEOUT_MS=${FOCUVIA_LOCK_TIMEOUT_MS:-20000}

# Tests left out under Wine, each with its reason: program:gtest-pattern.
declare -A SKIP=(
  ["core:Platform.ReplaceWhileOpenAndReadWhole"]="Wine 8 refuses to rename over a file that any process has open (server/fd.c: \"can't replace an opened file\"), as a classic NT rename does; the test asks for the rename-over that POSIX gives"
)
export -A SKIP 2>/dev/null || true

programs=()
if (($#)); then
  for n in "$@"; do programs+=("$APPBUILD/tests/test_$n.exe"); done
else
  programs=("$APPBUILD"/tests/test_*.exe)
fi
RESULTS=$APPBUILD/wine-results
mkdir -p "$RESULTS"

# run_one <test program>: runs it under Wine, writes its summary line to $RESULTS/<name>.line.
run_one() {
  local exe=$1 name short neg="" key prog pat xml rc start secs line
  name=$(basename "$exe" .exe); short=${name#test_}
  for key in "${!SKIP[@]}"; do
    prog=${key%%:*}; pat=${key#*:}
    [[ "$prog" == "*" || "$prog" == "$short" ]] && neg+="${neg:+:}$pat"
  done
  xml=$RESULTS/$name.xml; rm -f "$xml"
  start=$(date +%s)
  (cd "$APPBUILD/tests" && timeout "$TIMEOUT" "$WINE" "$exe" -platform offscreen \
      --gtest_filter="*${neg:+-$neg}" --gtest_output="xml:$(winpath "$xml")" \
      > "$RESULTS/$name.log" 2>&1)
  rc=$?
  secs=$(( $(date +%s) - start ))
  if [[ -f "$xml" ]]; then
    local tests failures skipped pass failed
    tests=$(grep -o 'tests="[0-9]*"' "$xml" | head -1 | tr -dc 0-9)
    failures=$(grep -o 'failures="[0-9]*"' "$xml" | head -1 | tr -dc 0-9)
    skipped=$(grep -c '<skipped' "$xml" || true)
    pass=$(( tests - failures - skipped ))
    line="$name: $pass passed, $failures failed, $skipped skipped (${secs}s)"
    if ((failures > 0)); then
      failed=$(awk '/<testcase /{n=$0} /<failure/{match(n,/ name="[^"]*"/); t=substr(n,RSTART+7,RLENGTH-8); match(n,/classname="[^"]*"/); c=substr(n,RSTART+11,RLENGTH-12); print c"."t}' "$xml" | sort -u | tr '\n' ' ')
      line+=" -- failed: $failed"
    fi
    printf '%s\t%s\t%s\n' "$pass" "$failures" "$line" > "$RESULTS/$name.line"
  else
    printf '0\t1\t%s\n' "$name: did not finish (exit $rc after ${secs}s; see $RESULTS/$name.log)" > "$RESULTS/$name.line"
  fi
  cut -f3 "$RESULTS/$name.line"
}

# Several programs at a time (FOCUVIA_WIN_TEST_JOBS, default 3); one Wine server for all.
JOBS=${FOCUVIA_WIN_TEST_JOBS:-3}
running=0
for exe in "${programs[@]}"; do
  rm -f "$RESULTS/$(basename "$exe" .exe).line"
  if [[ ! -f "$exe" ]]; then
    printf '0\t1\t%s\n' "$(basename "$exe" .exe): not built" > "$RESULTS/$(basename "$exe" .exe).line"
    continue
  fi
  run_one "$exe" &
  running=$((running + 1))
  if ((running >= JOBS)); then wait -n; running=$((running - 1)); fi
done
wait

total_pass=0 total_fail=0
echo
echo "== Windows tests under Wine, per program:"
for exe in "${programs[@]}"; do
  f=$RESULTS/$(basename "$exe" .exe).line
  [[ -f "$f" ]] || continue
  IFS=$'\t' read -r p fl line < "$f"
  total_pass=$((total_pass + p)); total_fail=$((total_fail + fl))
  echo "   $line"
done
echo "== total: $total_pass passed, $total_fail failed"
echo "== skipped under Windows, with the reason each test gives:"
for exe in "${programs[@]}"; do
  xml=$RESULTS/$(basename "$exe" .exe).xml
  [[ -f "$xml" ]] || continue
  awk -v prog="$(basename "$exe" .exe)" '/<testcase /{n=$0} /<skipped/{match(n,/ name="[^"]*"/); t=substr(n,RSTART+7,RLENGTH-8); match(n,/classname="[^"]*"/); c=substr(n,RSTART+11,RLENGTH-12); m=$0; sub(/.*message="/,"",m); sub(/".*/,"",m); gsub(/&#x0A;/," ",m); gsub(/&quot;/,"\"",m); print "   " prog ": " c "." t ": " m}' "$xml"
done
echo "== left out under Wine:"
for key in "${!SKIP[@]}"; do echo "   ${key}: ${SKIP[$key]}"; done
echo "== left out of the Windows build (see tests/CMakeLists.txt): scale/faults_test.cpp (fork(), tmpfs mounts),"
echo "   storage/rewrite_crash_matrix_test.cpp, safety/backup_snapshot_test.cpp, safety/restore_transaction_test.cpp"
echo "   (fork(), SIGKILL); tools/backup-server (POSIX sockets), so the"
echo "   remote-backup tests that start it cannot pass under Wine"
((total_fail == 0))
