#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCANTEEN_BENCH=OFF >/dev/null
cmake --build build --target canteen
exec build/src/bresnova-canteen "$@"
