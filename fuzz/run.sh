#!/usr/bin/env bash
# A fuzzing campaign: fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# Builds the target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, then fuzzes it starting from its seeds and the reproducers of earlier findings.
# New inputs go to build/fuzz/corpus/TARGET; a crash, leak or time-out is written to
# fuzz/reproducers/TARGET/ so that ./test.sh replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: fuzz/run.sh TARGET SECONDS}"
seconds="${2:?usage: fuzz/run.sh TARGET SECONDS}"
shift 2
cxx="${KV_FUZZ_CXX:-$(command -v clang++-15 || command -v clang++-14 || command -v clang++)}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f build/fuzz/build.ninja ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DKV_SANITIZE=ON -DKV_FUZZ=ON -DKV_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
fi
cmake --build build/fuzz --target "fuzz_$target"
corpus="build/fuzz/corpus/$target"
found="fuzz/reproducers/$target"
mkdir -p "$corpus" "$found"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
exec "build/fuzz/fuzz/fuzz_$target" "$corpus" "fuzz/seeds/$target" "$found" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -max_len=262144 \
  -artifact_prefix="$found/" -print_final_stats=1 "$@"
