#!/usr/bin/env bash
# Installs what is missing, fetches the test corpus into a cache folder when it is not there yet,
# builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test through ctest.
# The benchmarks are built too, not run, so that a change cannot leave them broken.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
corpus="${KV_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvano/corpus}"
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  ../shared/corpus/get-corpus.sh "$corpus" || { echo "test.sh: could not fetch the corpus" >&2; exit 1; }
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g" -DKV_CORPUS_DIR="$corpus" "${launcher[@]}" >/dev/null
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
