#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"
# The record, document and server tests once more against a real PostgreSQL server: pg_virtualenv makes a
# throw-away cluster for the one command and sets PGHOST, PGPORT, PGUSER, PGPASSWORD for it. Nothing
# of it outlives the run, so it need not reach the disk: without fsync each test's database is made fast.
pg_virtualenv -t -v 15 -o fsync=off -o full_page_writes=off -- env CANTEEN_TEST_ENGINE=postgresql \
  ctest --test-dir build --output-on-failure -j "$jobs" -R '^tst_(store|billing|purchase|ingredients|production|server|accounts|product_catalogue|expenses|materials|export|receipt|suggestion_field|background|database_settings|safety|shell|invoice_report|purchase_report|raw_material|upload_history|balance_sheet|stock|keyboard|accessibility|live|dropped|day_close|reorder|recipes)$'
# The Debian package, from the same release build, unpacked and started as installed.
scripts/package.sh >/dev/null

if [ "${CANTEEN_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCANTEEN_SANITIZE=ON -DCANTEEN_BENCH=OFF -DCANTEEN_TOOLS=OFF >/dev/null
  cmake --build build-asan
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
