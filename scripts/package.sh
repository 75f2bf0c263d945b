#!/usr/bin/env bash
# Installs what is missing, builds the program (release build in build/) and its Debian package,
# then checks the package: build/package/bresnova-canteen_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target canteen
rm -f build/package/bresnova-canteen_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/package/bresnova-canteen_*.deb)
scripts/check-package.sh "$deb"
echo "$deb"
