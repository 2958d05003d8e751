#!/usr/bin/env bash
# Throughput of `kelvano-cli batch` on 20 corpus photographs, each with a "_todo.kvf" of a
# typical brightening: once with one picture at a time (--jobs 1) and once with as many as
# there are cores, in pictures per second and megapixels per second.
#   bench/batch_throughput.sh [CORPUS_DIR]     (default corpus: ../corpus or $KV_CORPUS)
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-${KV_CORPUS:-../corpus}}
mapfile -t photos < <(ls "$corpus"/photo-*.jpg "$corpus"/cam-*.jpg "$corpus"/exif-*.jpg 2>/dev/null | sort)
[ "${#photos[@]}" -gt 0 ] || { echo "no corpus photographs in $corpus (run ../shared/corpus/get-corpus.sh DIR)" >&2; exit 1; }
build=build/bench-batch
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kelvano-cli >/dev/null
cli="$build/cli/kelvano-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Twenty pictures: the corpus photographs in turn, each under its own name.
prepare() {
  rm -rf "$work/run" && mkdir -p "$work/run"
  for i in $(seq 1 20); do
    local photo=${photos[$(( (i - 1) % ${#photos[@]} ))]}
    local name; name=$(printf 'bild%02d' "$i")
    cp "$photo" "$work/run/$name.jpg"
    printf '[Info]\nProgram=KelvanoMain.exe\nRelatedJPEG=%s.jpg\n\n[Settings]\nComplete=true\nLastAperture=8\nLastGradation=45\nLastBlackR=6\nLastBlackG=6\nLastBlackB=6\nLastRed=10\nLastBlue=-10\nLastMids=118\nLastSaturation=20\nLastSaturationMode=1\n' \
      "$name" > "$work/run/${name}_todo.kvf"
  done
}

pixels=0
prepare
for f in "$work"/run/*.jpg; do
  size=$(identify -format '%w %h' "$f" 2>/dev/null) || continue
  set -- $size
  pixels=$(( pixels + $1 * $2 ))
done

run() {
  prepare
  local start end
  start=$(date +%s.%N)
  "$cli" batch "$work/run" --jobs "$1" > "$work/log.txt"
  end=$(date +%s.%N)
  grep -q '20 von 20 Bilder erfolgreich bearbeitet' "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
  echo "$end - $start" | bc -l
}

cores=$(nproc)
one=$(run 1)
all=$(run "$cores")
printf '20 pictures, %.1f megapixels in all\n' "$(echo "$pixels / 1000000" | bc -l)"
printf -- '--jobs 1:  %6.2f s  %5.2f pictures/s  %5.1f MP/s\n' "$one" "$(echo "20 / $one" | bc -l)" "$(echo "$pixels / 1000000 / $one" | bc -l)"
printf -- '--jobs %d:  %6.2f s  %5.2f pictures/s  %5.1f MP/s\n' "$cores" "$all" "$(echo "20 / $all" | bc -l)" "$(echo "$pixels / 1000000 / $all" | bc -l)"
printf 'speed-up with %d cores: %.2f\n' "$cores" "$(echo "$one / $all" | bc -l)"
