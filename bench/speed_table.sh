#!/usr/bin/env bash
# The speed table: every row as a ratio to its reference, both measured in this run, medians.
#   bench/speed_table.sh [CORPUS_DIR]     (default corpus: ../corpus or $KV_CORPUS)
# Rows: saving at quality 90 (typical set; with sharpening and grain; no filter) against the
# codec floor `djpeg | cjpeg -quality 90`; open to preview against `vipsthumbnail -s 1600` and
# `djpeg -scale 1/4`; the prefetched next picture, "Speichern / nächste Datei", the preview
# re-render, the window's zoom step and panning at 100 % and the slow stages against the one-core
# decode of the same picture (their goals of 0.05 s, 0.1 s, 12 ms, a 16 ms frame and 0.4 s are set
# against a 0.1 s decode, so the ratios hold on a loaded or a faster machine too), the view rows
# also against drawing the visible part once; the mask rebuild against the preview's whole Process;
# the peak memory of a save against one copy of the picture's pixels.
# The picture is a corpus camera photo enlarged to 6000 x 4000 with its EXIF kept, made once.
# KV_BENCH_BUILD chooses the Release build folder (default build/release), KV_BENCH_RUNS the
# number of runs of the command-line rows (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v vipsthumbnail >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq libvips-tools >/dev/null
  else
    echo "vipsthumbnail is missing: sudo apt-get install libvips-tools" >&2; exit 1
  fi
fi
. bench/bench_common.sh
picture=${KV_BENCH_PICTURE:-/tmp/kv-bench-24mp.jpg}
kv_bench_picture "$picture" "${1:-}"
build=${KV_BENCH_BUILD:-build/release}
runs=${KV_BENCH_RUNS:-5}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kelvano-cli bench_engine bench_document bench_finishing bench_geometry bench_view >/dev/null
cli="$build/cli/kelvano-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kv_bench_filter_files "$work"

# Median wall time of $runs runs, in seconds; the runs of the rows are interleaved so that a
# burst of load from elsewhere hits all of them alike.
declare -A times
timed() {  # name command...
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  times[$name]="${times[$name]:-} $(echo "$end - $start" | bc -l)"
}
for _ in $(seq "$runs"); do
  timed floor sh -c "djpeg '$picture' | cjpeg -quality 90 > '$work/floor.jpg'"
  timed typical "$cli" render "$picture" -o "$work/typical.jpg" --kvf "$work/typical.kvf" --quality 90
  timed finishing "$cli" render "$picture" -o "$work/finishing.jpg" --kvf "$work/finishing.kvf" --quality 90
  timed none "$cli" render "$picture" -o "$work/none.jpg" --quality 90
  timed vips vipsthumbnail "$picture" -s 1600 -o "$work/thumb.jpg"
  timed djpeg4 sh -c "djpeg -scale 1/4 '$picture' > /dev/null"
done
for name in "${!times[@]}"; do echo "$name ${times[$name]}"; done > "$work/cli.txt"
# Peak memory (resident, KB) of one save each, against one copy of the picture's pixels.
peak() {  # name command...
  local name=$1; shift
  echo "$name $(python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@")"
}
{
  peak typical "$cli" render "$picture" -o "$work/typical.jpg" --kvf "$work/typical.kvf" --quality 90
  peak finishing "$cli" render "$picture" -o "$work/finishing.jpg" --kvf "$work/finishing.kvf" --quality 90
  echo "copy $(identify -format '%[fx:w*h*3/1024]' "$picture")"
} > "$work/peak.txt"

export KV_BENCH_PICTURE="$picture"
json() { "$build/bench/$1" --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
           --benchmark_filter="$2" 2>/dev/null > "$work/$1.json"; }
json bench_document 'OpenToPreview|OpenPrefetchedNext|PreviewAfterSliderRelease|SaveNextReturnsControl'
json bench_engine 'ShadowMasks/0|PreviewProcessWithFill|BM_Decode'
json bench_finishing 'DecodeJpeg|CorrectAberration|SmoothGradients|SmoothSurfaces|DrawCaptionWithShadow'
json bench_geometry "BM_AlignmentWarp/$(nproc)/"
QT_QPA_PLATFORM=offscreen json bench_view 'ZoomStepFirstFrame|PanAt100Percent|FloorDrawVisiblePart|FollowsMouse'

python3 - "$work" "$picture" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, statistics, sys
work, picture, cores, load = sys.argv[1:5]
cli = {}
for line in open(f"{work}/cli.txt"):
    name, *values = line.split()
    cli[name] = statistics.median(float(v) for v in values)
def bench(program, name):
    # median aggregate, real time in seconds
    data = json.load(open(f"{work}/{program}.json"))
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median" and b["run_name"].startswith(name):
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit(f"no benchmark {name} in {program}")
decode = bench("bench_finishing", "BM_DecodeJpeg")
rows = [
    ("Save, typical set, q90", cli["typical"], "codec floor", cli["floor"], "<= 1.30"),
    ("Save, typical + sharpening + grain", cli["finishing"], "codec floor", cli["floor"], "<= 1.60"),
    ("Save, no filter", cli["none"], "codec floor", cli["floor"], "<= 1.10"),
    ("Open to preview", bench("bench_document", "BM_OpenToPreview"), "vipsthumbnail -s 1600", cli["vips"], "<= 0.80"),
    ("Open to preview", bench("bench_document", "BM_OpenToPreview"), "djpeg -scale 1/4", cli["djpeg4"], ""),
    ("Prefetched next picture on screen", bench("bench_document", "BM_OpenPrefetchedNext"), "decode", decode, "<= 0.50"),
    ("Save / next returns control", bench("bench_document", "BM_SaveNextReturnsControl"), "decode", decode, "<= 1.00"),
    ("Preview re-render 1600 x 1067", bench("bench_document", "BM_PreviewAfterSliderRelease"), "decode", decode, "<= 0.12"),
    ("Mask rebuild (preview)", bench("bench_engine", "BM_ShadowMasks/0"), "preview Process", bench("bench_engine", "BM_PreviewProcessWithFill"), "<= 0.33"),
    ("Gradient smoothing 24 MP", bench("bench_finishing", "BM_SmoothGradients"), "decode", decode, "<= 4.00"),
    ("Surface smoothing 24 MP", bench("bench_finishing", "BM_SmoothSurfaces"), "decode", decode, "<= 4.00"),
    ("Aberration correction 24 MP", bench("bench_finishing", "BM_CorrectAberration"), "decode", decode, "<= 4.00"),
    ("Caption with shadow 24 MP", bench("bench_finishing", "BM_DrawCaptionWithShadow"), "decode", decode, "<= 4.00"),
    ("Zoom step, first frame (window)", bench("bench_view", "BM_ZoomStepFirstFrame"), "decode", decode, "<= 0.16"),
    ("Zoom step, first frame (window)", bench("bench_view", "BM_ZoomStepFirstFrame"), "draw visible part", bench("bench_view", "BM_FloorDrawVisiblePart"), ""),
    ("Pan at 100 % (window)", bench("bench_view", "BM_PanAt100Percent"), "decode", decode, "<= 0.16"),
    ("Pan at 100 % (window)", bench("bench_view", "BM_PanAt100Percent"), "draw visible part", bench("bench_view", "BM_FloorDrawVisiblePart"), ""),
    ("Crop rectangle follows mouse", bench("bench_view", "BM_CropRectangleFollowsMouse"), "decode", decode, "<= 0.16"),
    ("Crop quad corner follows mouse", bench("bench_view", "BM_CropQuadCornerFollowsMouse"), "decode", decode, "<= 0.16"),
    ("Alignment grid follows mouse", bench("bench_view", "BM_AlignGridFollowsMouse"), "decode", decode, "<= 0.16"),
    ("Fisheye grid follows mouse", bench("bench_view", "BM_AlignGridFishEyeFollowsMouse"), "decode", decode, "<= 0.16"),
    ("Alignment warp 24 MP", bench("bench_geometry", f"BM_AlignmentWarp/{cores}/"), "decode", decode, "<= 4.00"),
]
peak = {}
for line in open(f"{work}/peak.txt"):
    name, value = line.split()
    peak[name] = float(value)
rows += [
    ("Peak memory, typical save (MB)", peak["typical"] / 1024, "one copy of the pixels", peak["copy"] / 1024, "<= 2.00"),
    ("Peak memory, + sharpening + grain (MB)", peak["finishing"] / 1024, "one copy of the pixels", peak["copy"] / 1024, "<= 2.00"),
]
print(f"picture: {picture}; {cores} cores; load average at the end: {load}")
print(f"decode of the picture (libjpeg-turbo, one core): {decode:.3f} s")
print(f"{'Work':38} {'Kelvano':>9}  {'Reference':24} {'':>9} {'Ratio':>6}  Goal")
for work_name, t, ref_name, ref, goal in rows:
    unit = "M" if "(MB)" in work_name else "s"
    print(f"{work_name:38} {t:8.3f}{unit}  {ref_name:24} {ref:8.3f}{unit} {t / ref:6.2f}  {goal}")
print("absolute goals (0.05 s, 0.1 s, 12 ms, 16 ms a frame, 0.4 s) are taken against the 0.1 s decode of an unloaded core")
PY
