#!/usr/bin/env bash
# Installs what is missing, builds Zendry and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRY_BUILD_TESTS=OFF -DZENDRY_BUILD_BENCH=OFF
cmake --build build --target zendry
exec ./build/src/zendry "$@"
