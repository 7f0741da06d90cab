#!/usr/bin/env bash
# Installs what is missing, builds everything in a fresh folder and runs every test. The benchmarks
# are built too (they cost little to compile), so a change that breaks them shows here.
#   ZENDRY_TEST_BUILD_DIR  build folder (default build-tests)
#   ZENDRY_TEST_JOBS       parallel test runs (default: the cores this process may use); the build
#                          uses ninja's own choice
# Compiled files are kept by ccache outside the clone (CCACHE_DIR, by default ~/.cache/ccache), with
# paths taken relative to the clone, so a fresh clone in any folder compiles only what changed. The
# objects carry line tables only (-g1): enough for a backtrace, a fraction of full debug
# information's compile and link time.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/install-deps.sh
BUILD=${ZENDRY_TEST_BUILD_DIR:-build-tests}
JOBS=${ZENDRY_TEST_JOBS:-$(nproc)}

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "${LAUNCHER[@]}"
cmake --build "$BUILD"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS"
