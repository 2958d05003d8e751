#!/usr/bin/env bash
# Builds Release and runs the engine benchmark on a 24-megapixel photograph.
# The picture is a corpus photo enlarged to 6000 x 4000 (ImageMagick), made once:
#   bench/run_engine_bench.sh [CORPUS_DIR]      (default corpus: ../corpus or $KV_CORPUS)
set -euo pipefail
cd "$(dirname "$0")/.."
picture=${KV_BENCH_PICTURE:-/tmp/kv-bench-24mp.jpg}
if [ ! -f "$picture" ]; then
  corpus=${1:-${KV_CORPUS:-../corpus}}
  source_photo="$corpus/cam-12mp-xiaomi-daylight-gps.jpg"
  [ -f "$source_photo" ] || { echo "no corpus photo at $source_photo (run ../shared/corpus/get-corpus.sh DIR)" >&2; exit 1; }
  convert "$source_photo" -resize '6000x4000!' -quality 92 "$picture"
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target bench_engine
KV_BENCH_PICTURE="$picture" build/bench/bench/bench_engine --benchmark_min_time=2 "${@:2}"
