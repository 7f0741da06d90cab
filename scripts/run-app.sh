#!/usr/bin/env bash
# Installs what is missing, builds Zendry and starts it. Without Homebrew on this machine it starts
# in the demo sandbox the program lays out in a temporary folder; --no-demo runs it against the
# real /Applications and Homebrew even then.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRY_BUILD_TESTS=OFF -DZENDRY_BUILD_BENCH=OFF
cmake --build build --target zendry
args=()
demo=1
for a in "$@"; do
  if [ "$a" = "--no-demo" ]; then demo=0; else args+=("$a"); fi
done
if [ "$demo" = 1 ] && [ -z "${ZENDRY_BREW_PATHS:-}" ] && [ ! -x /opt/homebrew/bin/brew ] && [ ! -x /usr/local/bin/brew ]; then
  echo "No Homebrew found: starting in the demo sandbox (see README)."
  args=(--demo "${args[@]}")
fi
exec ./build/src/zendry "${args[@]}"
