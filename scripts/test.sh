#!/usr/bin/env bash
# Installs what is missing (with the interop readers), builds everything and runs the whole
# test suite with ctest. FOCUVIA_SANITIZE=1 builds an ASan/UBSan copy in build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
build=build
extra=()
if [[ "${FOCUVIA_SANITIZE:-0}" == "1" ]]; then
  build=build-asan
  extra=(-DFOCUVIA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  # A leak fails a test like any other report; memory that a third-party library keeps
  # until exit is listed, each entry with its reason, in tests/support/lsan.supp.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0}
fi
source scripts/build-folder.sh
fresh_build_folder_if_moved "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
