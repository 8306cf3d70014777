#!/bin/sh
# Runs every fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer for SECONDS
# each (default 600), all five at once, in the sanitizer build folder BUILD (default
# build-asan):
#   scripts/fuzz.sh [SECONDS] [BUILD]
# Each target writes BUILD/fuzz-logs/<target>.log; the script fails when any target
# reports a crash, an overflow, undefined behaviour or a leak.
# With FOCUVIA_LIBFUZZER=1 and clang installed (scripts/install-deps.sh --fuzz) the
# targets are built for libFuzzer instead of the random-mutation drivers; the inputs that
# fail are kept as BUILD/fuzz-logs/<target>-crash-* (or -oom-, -timeout-, -leak-).
set -eu
seconds=${1:-600}
build=${2:-build-asan}
here=$(cd "$(dirname "$0")/.." && pwd)
logs="$here/$build/fuzz-logs"
kinds="dbf ini vx3 rtf xlsx"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# start KIND COMMAND...: runs one target in the background, its exit code in KIND.rc
start() {
  kind=$1
  shift
  ( rc=0; "$@" >"$logs/$kind.log" 2>&1 || rc=$?; echo "$rc" >"$logs/$kind.rc" ) &
}

if [ "${FOCUVIA_LIBFUZZER:-0}" = 1 ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$here/$build" -G Ninja -DFOCUVIA_SANITIZE=ON -DFOCUVIA_LIBFUZZER=ON >/dev/null
  cmake --build "$here/$build" --target fuzz_dbf fuzz_formats_ini fuzz_formats_vx3 fuzz_formats_rtf fuzz_formats_xlsx
  # Seed corpora: the shipped models, tables and settings files, and two small archives.
  corpus="$here/$build/fuzz-corpus"
  mkdir -p "$logs" "$corpus/dbf" "$corpus/ini" "$corpus/vx3" "$corpus/rtf" "$corpus/xlsx"
  cp "$here"/resources/files/models/*.rtf "$corpus/rtf/"
  cp "$here"/resources/files/models/*.xlsx "$here"/resources/files/templates/*.xlsx "$corpus/xlsx/"
  cp "$here"/resources/files/templates/*.dbf "$corpus/dbf/"
  cp "$here"/tests/data/settings/*.set "$corpus/ini/"
  printf '[INDEX]\r\nNRCRT=1\r\n[SETARI]\r\nJUDET=VASLUI\r\n' > "$corpus/ini/seed.set"
  /usr/bin/python3 - "$corpus/vx3" <<'EOF'
import struct, sys, zlib
def archive(entries):
    out = struct.pack('<i', len(entries))
    for name, data in entries:
        n = name.encode('cp1250')
        out += struct.pack('<i', len(n)) + n + struct.pack('<i', len(data)) + zlib.compress(data, 9)
    return out
folder = sys.argv[1]
open(folder + '/seed1.VX3', 'wb').write(archive([('CERERI.DBF', b'A' * 3000 + 'POPESCU ŞTEFAN'.encode('cp1250')),
                                                 ('Focuvia.set', b'[INDEX]\r\nNRCRT=3\r\n')]))
open(folder + '/seed2.VX3', 'wb').write(archive([('MEMBRI.DBF', bytes(range(256)) * 4)]))
EOF
  for kind in $kinds; do
    if [ "$kind" = dbf ]; then program="$here/$build/bench/fuzz_dbf/fuzz_dbf"
    else program="$here/$build/bench/fuzz_formats/fuzz_formats_$kind"; fi
    start "$kind" "$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$logs/$kind-" "$corpus/$kind"
  done
else
  cmake -S "$here" -B "$here/$build" -G Ninja -DFOCUVIA_SANITIZE=ON >/dev/null
  cmake --build "$here/$build" --target fuzz_dbf fuzz_formats
  mkdir -p "$logs"
  start dbf "$here/$build/bench/fuzz_dbf/fuzz_dbf" "$seconds"
  for kind in ini vx3 rtf xlsx; do
    start "$kind" "$here/$build/bench/fuzz_formats/fuzz_formats" "$kind" "$seconds"
  done
fi
wait
failed=0
for kind in $kinds; do
  rc=$(cat "$logs/$kind.rc" 2>/dev/null || echo 1)
  if [ "$rc" = 0 ]; then
    echo "$kind: $(grep -E 'inputs, no crash|^Done [0-9]+ runs' "$logs/$kind.log" | tail -n 1)"
  else
    echo "$kind: FAILED (exit $rc), see $logs/$kind.log"
    failed=1
  fi
done
exit $failed
