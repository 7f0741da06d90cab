#!/usr/bin/env bash
# Installs what is missing, builds Zendry and starts it. Without Homebrew on this machine it starts
# in the demo sandbox the program lays out in a temporary folder; --no-demo runs it against the
# real /Applications and Homebrew even then.
#   ZENDRY_APP_BUILD_DIR  build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ZENDRY_APP_BUILD_DIR:-build}
bash scripts/install-deps.sh
# Configured once: on a configured tree the build itself configures again when a CMake file changed.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRY_BUILD_TESTS=OFF -DZENDRY_BUILD_BENCH=OFF
fi
if [ ! -x "$BUILD/src/zendry" ]; then
  echo "Building Zendry for the first time: about 25 minutes of CPU time, several minutes on most machines (see README)."
  echo "Later starts take a few seconds."
fi
cmake --build "$BUILD" --target zendry
args=()
demo=1
for a in "$@"; do
  if [ "$a" = "--no-demo" ]; then demo=0; else args+=("$a"); fi
done
if [ "$demo" = 1 ] && [ -z "${ZENDRY_BREW_PATHS:-}" ] && [ ! -x /opt/homebrew/bin/brew ] && [ ! -x /usr/local/bin/brew ]; then
  echo "No Homebrew found: starting in the demo sandbox (see README)."
  args=(--demo "${args[@]}")
fi
exec "$BUILD/src/zendry" "${args[@]}"
