#!/usr/bin/env bash
# Plants faults that would cost users their work, one at a time, in a scratch copy of the tree,
# builds the test programs that guard against each, runs them and reports which tests failed.
# Every planted fault must make at least one test fail; the script exits non-zero when one does
# not (or when a fault no longer applies because the code moved).
#
#   scripts/plant_faults.sh [NAME...]     # all faults, or only the named ones
#   KV_PLANT_JOBS=1 scripts/plant_faults.sh   # fewer compile jobs (default 2)
#
# The copy lies beside the tree (KV_PLANT_DIR overrides it) and is built like every other build
# of the project, so ccache shares the unchanged objects. It is kept for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=${KV_PLANT_DIR:-$(dirname "$root")/$(basename "$root")-plant}
corpus=${KV_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvano/corpus}

echo "Copying the tree to $scratch"
mkdir -p "$scratch"
# Only files whose bytes differ are copied, with a new time, so that the copy's build redoes just
# what changed (a fault left behind by an interrupted run included).
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  cmp -s "$f" "$scratch/$f" 2>/dev/null && continue
  mkdir -p "$scratch/$(dirname "$f")"
  cp -p "$f" "$scratch/$f" && touch "$scratch/$f"
done
cd "$scratch"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g" -DKV_CORPUS_DIR="$corpus" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
mkdir -p build/tmp
# The tests' environment, as ctest gives it; the build keeps the user's own (ccache reads its
# configuration from XDG_CONFIG_HOME).
test_env=(TMPDIR="$scratch/build/tmp" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 KV_CORPUS="$corpus" QT_QPA_PLATFORM=offscreen
  XDG_RUNTIME_DIR="$scratch/build/test/xdg-runtime" XDG_DATA_HOME="$scratch/build/test/xdg-data"
  XDG_CONFIG_HOME="$scratch/build/test/xdg-config")

# Replaces `find` by `put` in `file` (both may hold \n); fails when `find` is not there once.
plant() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, find, put = sys.argv[1], sys.argv[2].replace("\\n", "\n"), sys.argv[3].replace("\\n", "\n")
text = open(path, encoding="utf-8").read()
if text.count(find) != 1:
    sys.exit(f"{path}: the text to replace is there {text.count(find)} times: {find!r}")
open(path, "w", encoding="utf-8").write(text.replace(find, put))
EOF
}

status=0
summary=()
# fault NAME FILE FIND PUT "PROGRAM:GTEST_FILTER ..."
fault() {
  local name=$1 file=$2 find=$3 put=$4 tests=$5
  if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then return; fi
  echo
  echo "=== $name ($file)"
  cp "$root/$file" "$file"
  if ! plant "$file" "$find" "$put"; then
    summary+=("$name: NOT PLANTED (the code moved)")
    status=1
    return
  fi
  local targets=() t
  for t in $tests; do targets+=("${t%%:*}"); done
  if ! nice -n 5 cmake --build build/test -j"${KV_PLANT_JOBS:-2}" --target $(printf '%s\n' "${targets[@]}" | sort -u) kelvano-cli \
      >build/plant-build.log 2>&1; then
    echo "build failed:"; tail -20 build/plant-build.log
    summary+=("$name: BUILD FAILED")
    status=1
    cp "$root/$file" "$file"
    return
  fi
  local failed=() program filter binary log test
  for t in $tests; do
    program=${t%%:*} filter=${t#*:}
    binary=$(find build/test/tests -type f -name "$program" -perm -u+x | head -1)
    log=build/plant-$name-$program.log
    (cd "$(dirname "$binary")" && env "${test_env[@]}" "./$program" --gtest_filter="$filter" --gtest_brief=1) \
      >"$log" 2>&1 || true
    while read -r test; do failed+=("$program $test"); done \
      < <(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_./]*\).*/\1/p' "$log" | grep -v '^$' | sort -u)
    if grep -q "ERROR: AddressSanitizer\|runtime error:" "$log"; then failed+=("$program (stopped by a sanitizer)"); fi
  done
  cp "$root/$file" "$file"
  if [ ${#failed[@]} -eq 0 ]; then
    echo "NOT CAUGHT: every test passed"
    summary+=("$name: NOT CAUGHT")
    status=1
  else
    printf '  caught by %s\n' "${failed[@]}"
    summary+=("$name: caught by ${#failed[@]} test(s)")
  fi
}

only=("$@")
# The editor's "Speichern" takes the web save's metadata option: EXIF lost on every save.
fault save-takes-web-metadata controller/Document.cpp \
  'MetadataModeFor(web ? SaveOptions.SaveExifWeb : SaveOptions.SaveExif,' \
  'MetadataModeFor(SaveOptions.SaveExifWeb,' \
  'controller_tests:SaveCommandsTest.*:DocumentTest.*'
# The batch drops the picture's metadata: EXIF lost in every batch output.
fault batch-clears-metadata batch/Batch.cpp \
  'job.Metadata = picture.Metadata;' \
  'job.Metadata = PictureMetadata{};' \
  'batch_tests:Batch.*'
# Filter files, settings and presets written in place: a crash or a full disk loses them.
fault ini-writes-in-place base/IniFile.cpp \
  'void IniFile::Save(const std::filesystem::path& path) const { WriteFileAtomically(path, ToText()); }' \
  'void IniFile::Save(const std::filesystem::path& path) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << ToText(); }' \
  'base_tests:IniFile.* files_tests:FilterFiles.* batch_tests:Batch.*'
# The save engine keeps the preview's optical centre: vignette, aberration and grain misplaced.
fault save-engine-not-scaled controller/Document.cpp \
  'engine->AssignFrom(PreviewProcess, scale);\n  engine->SetOpticalCentre(centre);' \
  'engine->AssignFrom(PreviewProcess, 1.0);' \
  'controller_tests:*SaveMatchesRender*:SaveCommandsTest.*:DocumentTest.*'
# "Fürs Web speichern (max. Dateigröße)" no longer searches the quality: the size limit is lost.
fault web-max-size-no-search controller/Document.cpp \
  'job.SearchSize = command == SaveCommand::WebMaxSize;' \
  'job.SearchSize = false;' \
  'controller_tests:SaveCommandsTest.*:DocumentTest.*'
# Two sector bands of saturation mode "diff. A" exchanged: the colour the user chose is lost.
fault diff-a-bands-swapped engine/Saturation.cpp \
  'c.cb *= c.cb > 0.0f ? blueLilac_ : yellowGreen_;' \
  'c.cb *= c.cb > 0.0f ? yellowGreen_ : blueLilac_;' \
  'engine_tests:Saturation.*:ColourStages*'

echo
echo "=== Summary"
printf '%s\n' "${summary[@]}"
exit $status
