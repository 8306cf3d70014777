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
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
