#!/bin/sh
# Runs every fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer for SECONDS
# each (default 600), in the sanitizer build folder BUILD (default build-asan):
#   scripts/fuzz.sh [SECONDS] [BUILD]
# With FOCUVIA_LIBFUZZER=1 and clang installed (scripts/install-deps.sh --fuzz) the
# targets are built for libFuzzer instead of the random-mutation drivers.
set -eu
seconds=${1:-600}
build=${2:-build-asan}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${FOCUVIA_LIBFUZZER:-0}" = 1 ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$here/$build" -G Ninja -DFOCUVIA_SANITIZE=ON -DFOCUVIA_LIBFUZZER=ON >/dev/null
  cmake --build "$here/$build" --target fuzz_dbf fuzz_formats_ini fuzz_formats_vx3 fuzz_formats_rtf fuzz_formats_xlsx
  # Seed corpora: the shipped models for the RTF filler and the workbook reader.
  corpus="$here/$build/fuzz-corpus"
  mkdir -p "$corpus/dbf" "$corpus/ini" "$corpus/vx3" "$corpus/rtf" "$corpus/xlsx"
  cp "$here"/resources/files/models/*.rtf "$corpus/rtf/"
  cp "$here"/resources/files/models/*.xlsx "$here"/resources/files/templates/*.xlsx "$corpus/xlsx/"
  cp "$here"/resources/files/templates/*.dbf "$corpus/dbf/"
  printf '[INDEX]\r\nNRCRT=1\r\n[SETARI]\r\nJUDET=VASLUI\r\n' > "$corpus/ini/seed.set"
  "$here/$build/bench/fuzz_dbf/fuzz_dbf" -max_total_time="$seconds" "$corpus/dbf"
  for kind in ini vx3 rtf xlsx; do
    "$here/$build/bench/fuzz_formats/fuzz_formats_$kind" -max_total_time="$seconds" "$corpus/$kind"
  done
  exit 0
fi
cmake -S "$here" -B "$here/$build" -G Ninja -DFOCUVIA_SANITIZE=ON >/dev/null
cmake --build "$here/$build" --target fuzz_dbf fuzz_formats
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
"$here/$build/bench/fuzz_dbf/fuzz_dbf" "$seconds"
for kind in ini vx3 rtf xlsx; do
  "$here/$build/bench/fuzz_formats/fuzz_formats" "$kind" "$seconds"
done
