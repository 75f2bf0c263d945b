#!/usr/bin/env bash
# Server benchmarks, each against a throwaway PostgreSQL 15 cluster that pg_virtualenv starts for
# this run and removes after it (it sets the PG* variables the program reads).
#
#   bench/run_server.sh [build-dir] [file.db]
#
# The copy's database is kept for the measurements after it (bench_server needs the build made
# with -DCANTEEN_BENCH=ON; without it that measurement is left out).
#
# file.db (default $SCALE_SOURCE/y5.db, $SCALE_SOURCE defaulting to /work/data) is only ever read:
# it is copied to $SERVER_BENCH_DIR (default /tmp/canteen-server-bench) and the benchmarks use that
# copy. Each measurement is one function below and prints lines "@ name key=value ..."; their full
# output is kept in $SERVER_BENCH_DIR/<name>.txt. Needs the program built (the bresnova-canteen
# target) and postgresql-15 with postgresql-common.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

# --- measurements: each runs inside the cluster, with the file to use as $1 -----------------------

# The whole --copy-to-server of the file into a new database: wall time and rows per second
# (target: under 2 minutes for five years).
measure_copy_to_server() {
    local file=$1 name=copy_to_server
    createdb canteen_copy || return 1
    local start end rc
    start=$(date +%s.%N)
    "$program" --copy-to-server postgresql:///canteen_copy --from "$file" > "$work/$name.txt" 2> "$work/$name.err"
    rc=$?
    end=$(date +%s.%N)
    local rows
    rows=$(sed -n 's/^Copied \([0-9,]*\) rows.*/\1/p' "$work/$name.txt" | tr -d ,)
    awk -v s="$start" -v e="$end" -v r="${rows:-0}" -v rc="$rc" 'BEGIN {
        t = e - s
        printf "@ copy_to_server seconds=%.1f rows=%d rows_per_s=%.0f exit=%d\n", t, r, (t > 0 ? r / t : 0), rc
    }'
    tail -n 1 "$work/$name.txt"
    return $rc
}

# The invoice report's first paint, a one-month filter and a 10-line bill save on the copied
# history, each beside the same statements on bare libpq (targets: within 2x, report under 1 s).
measure_bench_server() {
    local name=bench_server bench="$build/bench/bench_server"
    if [ ! -x "$bench" ]; then
        echo "@ bench_server skipped: build with -DCANTEEN_BENCH=ON"
        return 0
    fi
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" postgresql:///canteen_copy > "$work/$name.txt" 2> "$work/$name.err"
    local rc=$?
    grep '^@ ' "$work/$name.txt"
    return $rc
}

# --- inside the cluster ----------------------------------------------------------------------------

if [ "${1:-}" = "--inside" ]; then
    program=$2 work=$3 file=$4 build=$5
    for m in measure_copy_to_server measure_bench_server; do
        $m "$file" || echo "@ ${m#measure_} failed (see $work/${m#measure_}.err)"
    done
    exit 0
fi

# --- outside: prepare, then run every measurement in one cluster -----------------------------------

build=$(cd "${1:-$here/build}" && pwd)
program="$build/src/bresnova-canteen"
source_file=${2:-${SCALE_SOURCE:-/work/data}/y5.db}
work=${SERVER_BENCH_DIR:-/tmp/canteen-server-bench}
if [ ! -x "$program" ]; then
    echo "missing $program: build the program first" >&2
    exit 2
fi
if [ ! -f "$source_file" ]; then
    echo "missing $source_file" >&2
    exit 2
fi
mkdir -p "$work"
file="$work/$(basename "$source_file")"
rm -f "$file" "$file-wal" "$file-shm"
cp "$source_file" "$file"
chmod u+w "$file"

pg_virtualenv -t -v 15 -- "$0" --inside "$program" "$work" "$file" "$build" > "$work/figures.txt" 2> "$work/cluster.log"
grep -v '^@ ' "$work/figures.txt" >&2
grep '^@ ' "$work/figures.txt"
