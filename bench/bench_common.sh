# Shared by the benchmark scripts (sourced, not run): the 24-megapixel test picture and the
# filter files whose saves they time.

# Makes the picture $1 once from a corpus camera photo enlarged to 6000 x 4000 with its EXIF kept.
# $2 is the corpus folder (default: $KV_CORPUS or ../corpus).
kv_bench_picture() {
  local picture=$1 corpus=${2:-${KV_CORPUS:-../corpus}}
  [ -f "$picture" ] && return 0
  local source_photo="$corpus/cam-12mp-xiaomi-daylight-gps.jpg"
  [ -f "$source_photo" ] || { echo "no corpus photo at $source_photo (run ../shared/corpus/get-corpus.sh DIR)" >&2; exit 1; }
  convert "$source_photo" -resize '6000x4000!' -quality 92 "$picture"
}

# Writes typical.kvf (the typical brightening set) and finishing.kvf (it with sharpening 10/10/6
# and grain 30/18) into folder $1.
kv_bench_filter_files() {
  cat > "$1/typical.kvf" <<'KVF'
[Settings]
LastAperture=8
LastGradation=45
LastBlackR=6
LastBlackG=6
LastBlackB=6
LastRed=10
LastBlue=-10
LastMids=118
LastSaturation=20
LastSaturationMode=1
KVF
  { cat "$1/typical.kvf"; printf 'LastSharpStrength=10\nLastSharpRadius=10\nLastSharpThreshold=6\nLastNoiseStrength=30\nLastNoiseRad=18\n'; } \
    > "$1/finishing.kvf"
}
