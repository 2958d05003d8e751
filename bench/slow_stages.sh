#!/usr/bin/env bash
# The slow full-resolution stages on the 24-megapixel picture, each as a ratio to the one-core
# libjpeg-turbo decode of the same picture measured in the same program run (medians of three
# repetitions). Goals: 0.4 s for the finishing stages and 1 s for the alignment warp against a
# 0.1 s decode, so ratios of 4 and 10.
#   bench/slow_stages.sh [CORPUS_DIR]
# KV_BENCH_BUILD chooses the Release build folder (default build/rel); KV_BENCH_JSON=DIR keeps
# the raw results there.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_common.sh
picture=${KV_BENCH_PICTURE:-/tmp/kv-bench-24mp.jpg}
kv_bench_picture "$picture" "${1:-}"
build=${KV_BENCH_BUILD:-build/rel}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_finishing bench_geometry >/dev/null
work=${KV_BENCH_JSON:-$(mktemp -d)}
mkdir -p "$work"
export KV_BENCH_PICTURE="$picture"
run() { "$build/bench/$1" --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
          --benchmark_filter="$2" 2>/dev/null > "$work/$1.json"; }
run bench_finishing 'DecodeJpeg|CorrectAberration|SmoothGradients|SmoothSurfaces|DrawCaptionWithShadow'
run bench_geometry "BM_Decode|BM_AlignmentWarp|BM_PerspectiveRectify"

python3 - "$work" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, sys
work, load = sys.argv[1:3]
def medians(program):
    data = json.load(open(f"{work}/{program}.json"))
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            out[b["run_name"]] = b["real_time"] * scale
    return out
print(f"load average at the end: {load}")
print(f"{'Stage':44} {'ms':>8} {'decode ms':>10} {'ratio':>6}  goal")
for program, decode_name, goal_of in (
        ("bench_finishing", "BM_DecodeJpeg", lambda n: 4.0),
        ("bench_geometry", "BM_Decode", lambda n: 10.0 if "AlignmentWarp" in n else None)):
    m = medians(program)
    decode = next(v for k, v in m.items() if k.startswith(decode_name))
    for name, ms in m.items():
        if name.startswith(decode_name):
            continue
        goal = goal_of(name)
        print(f"{name:44} {ms:8.1f} {decode:10.1f} {ms / decode:6.2f}  {'<= %.0f' % goal if goal else ''}")
PY
