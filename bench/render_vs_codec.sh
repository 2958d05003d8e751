#!/usr/bin/env bash
# Times `kelvano-cli render` at quality 90 against the codec floor `djpeg | cjpeg -quality 90` on
# the same 24-megapixel camera JPEG, all in one run, and prints the ratios: the typical
# brightening alone, and with sharpening (strength 10, radius 10, threshold 6) and grain.
#   bench/render_vs_codec.sh [CORPUS_DIR]   (default corpus: ../corpus or $KV_CORPUS)
# The picture is a corpus camera photo enlarged to 6000 x 4000 with its EXIF kept, made once.
# KV_BENCH_BUILD chooses the Release build folder (default build/bench-render).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_common.sh
picture=${KV_BENCH_PICTURE:-/tmp/kv-bench-24mp-camera.jpg}
kv_bench_picture "$picture" "${1:-}"
build=${KV_BENCH_BUILD:-build/bench-render}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kelvano-cli >/dev/null
cli="$build/cli/kelvano-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kv_bench_filter_files "$work"

# Best of five runs each, in seconds.
best() {
  local best=999999
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    best=$(echo "$best $start $end" | awk '{t = $3 - $2; print (t < $1 ? t : $1)}')
  done
  echo "$best"
}
floor() { djpeg "$picture" | cjpeg -quality 90 > "$work/floor.jpg"; }
typical() { "$cli" render "$picture" -o "$work/typical.jpg" --kvf "$work/typical.kvf" --quality 90; }
finishing() { "$cli" render "$picture" -o "$work/finishing.jpg" --kvf "$work/finishing.kvf" --quality 90; }

t_floor=$(best floor)
t_typical=$(best typical)
t_finishing=$(best finishing)
echo "picture: $picture ($(identify -format '%wx%h' "$picture"))"
echo "codec floor (djpeg | cjpeg -quality 90): ${t_floor} s"
echo "kelvano-cli render (typical): ${t_typical} s"
echo "kelvano-cli render (typical + sharpening 10/10/6 + grain 30/18): ${t_finishing} s"
awk -v r="$t_typical" -v f="$t_floor" 'BEGIN { printf "ratio typical: %.2f (goal: at most 1.30)\n", r / f }'
awk -v r="$t_finishing" -v f="$t_floor" 'BEGIN { printf "ratio with sharpening and grain: %.2f (goal: at most 1.60)\n", r / f }'
