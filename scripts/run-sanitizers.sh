#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its
# own and runs every test with it. Any sanitizer finding (memory error, undefined behaviour, leak)
# fails the test that caused it. Too slow for every CI run; run it before a release or after
# changes to ownership, coroutines or parsers.
#   ZENDRY_SANITIZE_BUILD_DIR  build folder (default build-sanitize)
#   ZENDRY_SANITIZE_JOBS       parallel compile jobs and test runs (default 4)
#   extra arguments go to ctest, e.g. -R 'MASService'
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${ZENDRY_SANITIZE_BUILD_DIR:-build-sanitize}
JOBS=${ZENDRY_SANITIZE_JOBS:-4}

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# Set before the build too: listing the tests at build time runs the instrumented test programs.
# fast_unwind_on_malloc=0: Qt's libraries keep no frame pointers, so only the slow unwinder sees
# the Qt frames that the leak suppressions name.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRY_SANITIZE=ON -DZENDRY_BUILD_BENCH=OFF "${LAUNCHER[@]}"
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
