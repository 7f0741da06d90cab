#!/usr/bin/env bash
# Installs what is missing, builds everything in a fresh folder and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${ZENDRY_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD"
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)"
