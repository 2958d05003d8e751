#!/usr/bin/env bash
# Installs what is missing, builds Kelvano (Release) and starts the editor: ./run.sh [picture]
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target kelvano kelvano-cli
exec build/release/kelvano "$@"
