#!/usr/bin/env bash
# Installs what is missing, builds Focuvia and starts it on its default local data folder
# (build/Data beside the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-folder.sh
fresh_build_folder_if_moved build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target focuvia focuvia-tool
exec ./build/focuvia "$@"
