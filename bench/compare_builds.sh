#!/usr/bin/env bash
# Times two Release builds of the engine against each other and against the codec in one run, so
# that every figure is a ratio to a reference measured under the same load:
#   bench/compare_builds.sh BEFORE_DIR AFTER_DIR [CORPUS_DIR]
# Each DIR holds `bench_engine` and `kelvano-cli` of one build (for example copies taken from
# build/rel/bench and build/rel/cli before and after a change). Printed: the engine pass over the
# 24-megapixel picture with the typical set (1 thread and all threads) against the libjpeg-turbo
# decode of the same picture, and `kelvano-cli render` of the typical set against the codec floor
# `djpeg | cjpeg -quality 90`, best of five each, the runs of both builds interleaved.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_common.sh
before=$1 after=$2
picture=${KV_BENCH_PICTURE:-/tmp/kv-bench-24mp-camera.jpg}
kv_bench_picture "$picture" "${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kv_bench_filter_files "$work"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$start $end" | awk '{print $2 - $1}'
}
minimum() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

floor() { djpeg "$picture" | cjpeg -quality 90 > "$work/floor.jpg"; }
render() { "$1/kelvano-cli" render "$picture" -o "$work/out.jpg" --kvf "$work/typical.kvf" --quality 90; }
engine() {
  KV_BENCH_PICTURE="$picture" "$1/bench_engine" --benchmark_filter='BM_Decode|BM_ProcessTypical/' \
    --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null
}
# Real time in ms of the benchmark named $2 in the CSV $1.
field() { awk -F, -v n="\"$2\"" '$1 == n { print $3 }' <<<"$1"; }

t_floor="" t_before="" t_after=""
for _ in 1 2 3 4 5; do
  t_floor=$(minimum "$t_floor" "$(seconds floor)")
  t_before=$(minimum "$t_before" "$(seconds render "$before")")
  t_after=$(minimum "$t_after" "$(seconds render "$after")")
done
threads=$(nproc)
declare -A best
for _ in 1 2 3; do
  for build in before after; do
    dir=$before
    [ "$build" = after ] && dir=$after
    csv=$(engine "$dir")
    for name in BM_Decode/real_time "BM_ProcessTypical/1/real_time" "BM_ProcessTypical/$threads/real_time"; do
      key="$build $name"
      best[$key]=$(minimum "${best[$key]:-}" "$(field "$csv" "$name")")
    done
  done
done

echo "picture: $picture ($(identify -format '%wx%h' "$picture")), $threads threads"
for build in before after; do
  decode=${best[$build BM_Decode/real_time]}
  one=${best[$build BM_ProcessTypical/1/real_time]}
  all=${best[$build BM_ProcessTypical/$threads/real_time]}
  awk -v b="$build" -v d="$decode" -v o="$one" -v a="$all" 'BEGIN {
    printf "%-6s engine pass, typical set: 1 thread %.0f ms = %.2f x decode, all threads %.0f ms = %.2f x decode (decode %.0f ms)\n",
           b, o, o / d, a, a / d, d }'
done
awk -v f="$t_floor" -v b="$t_before" -v a="$t_after" 'BEGIN {
  printf "render typical: before %.2f s = %.2f x floor, after %.2f s = %.2f x floor (floor %.2f s); after/before %.2f\n",
         b, b / f, a, a / f, f, a / b }'
awk -v bo="${best[before BM_ProcessTypical/1/real_time]}" -v ao="${best[after BM_ProcessTypical/1/real_time]}" \
    -v ba="${best[before BM_ProcessTypical/$threads/real_time]}" -v aa="${best[after BM_ProcessTypical/$threads/real_time]}" 'BEGIN {
  printf "engine pass after/before: 1 thread %.2f, all threads %.2f\n", ao / bo, aa / ba }'
