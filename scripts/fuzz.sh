#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang-14 and the sanitizers and fuzzes each reader
# for a set time.
#
#   scripts/fuzz.sh [SECONDS_PER_HARNESS] [READER...]
#
# SECONDS_PER_HARNESS defaults to 60; READER names a harness (CaskIndex, BundleReader,
# PropertyList, Appcast, BrewOutdated, MasList, MasOutdated; all by default). Each run starts from
# the seeds in fuzz/corpus/<Reader>/ and grows a working corpus in $ZENDRY_FUZZ_WORK (default
# build-fuzz/work/<Reader>/). An input that crashes a reader lands in
# $ZENDRY_FUZZ_WORK/<Reader>/crashes/; once the reader is mended, copy it into
# fuzz/corpus/<Reader>/ so the replay test keeps reading it. Exits non-zero when any harness
# found a crash. JOBS (default 4) caps the build's parallel jobs; FUZZ_TIMEOUT (default 10)
# is libFuzzer's -timeout in seconds, FUZZ_RSS_LIMIT_MB (default 2048) its -rss_limit_mb.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

SECONDS_PER_HARNESS=${1:-60}
shift || true
READERS=("$@")
if [ ${#READERS[@]} -eq 0 ]; then
  for f in fuzz/harness/*Fuzz.cpp; do
    name=$(basename "$f" .cpp)
    READERS+=("${name%Fuzz}")
  done
fi

# clang-14 and its runtime libraries (libFuzzer and the sanitizers live in libclang-rt-14-dev).
bash scripts/install-deps.sh clang-14 libclang-rt-14-dev

BUILD=${ZENDRY_FUZZ_BUILD_DIR:-build-fuzz}
WORK=${ZENDRY_FUZZ_WORK:-$BUILD/work}
LAUNCHER=()
command -v ccache >/dev/null 2>&1 && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRY_FUZZ=ON "${LAUNCHER[@]}"
cmake --build "$BUILD" -j "${JOBS:-4}" --target fuzz_all

# Leaks of the harnesses' one-off set-up are no finding; everything else stops the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen ZENDRY_LOG_STDERR=0

failed=()
for reader in "${READERS[@]}"; do
  exe="$BUILD/fuzz/fuzz_$reader"
  [ -x "$exe" ] || { echo "no harness named $reader" >&2; exit 2; }
  corpus="$WORK/$reader/corpus"
  crashes="$WORK/$reader/crashes"
  mkdir -p "$corpus" "$crashes"
  echo "== $reader: fuzzing for ${SECONDS_PER_HARNESS}s"
  if ! "$exe" "$corpus" "$ROOT/fuzz/corpus/$reader" \
      -max_total_time="$SECONDS_PER_HARNESS" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb="${FUZZ_RSS_LIMIT_MB:-2048}" \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$crashes/" 2>"$WORK/$reader/log.txt"; then
    failed+=("$reader")
  fi
  grep -E "^stat::number_of_executed_units|^Done [0-9]+ runs" "$WORK/$reader/log.txt" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "crashes found in: ${failed[*]} (inputs under $WORK/<Reader>/crashes/)" >&2
  exit 1
fi
echo "no crash in: ${READERS[*]}"
