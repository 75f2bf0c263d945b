#!/usr/bin/env bash
# Several counters at full speed against a throwaway PostgreSQL 15 cluster on loopback: once
# undisturbed, once while the server is restarted twice in the middle (immediate shutdown, as a
# power cut or a crash would leave it). Run by hand, never in CI.
#
#   bench/run_counters.sh [build-dir] [counters] [seconds]
#
# Needs the build made with -DCANTEEN_BENCH=ON and postgresql-15 with postgresql-common. The
# figures are the lines starting with "@"; each run's records are kept in $COUNTERS_BENCH_DIR
# (default /tmp/canteen-counters).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--inside" ]; then
    tool=$2 work=$3 counters=$4 seconds=$5
    # pg_virtualenv's cluster is 15/regress; a restart goes through the same tools.
    restart="pg_ctlcluster $PGVERSION regress restart -m immediate"
    rc=0
    createdb counters_calm && \
        "$tool" postgresql:///counters_calm --counters "$counters" --seconds "$seconds" --work "$work/calm" || rc=1
    createdb counters_restarts && \
        "$tool" postgresql:///counters_restarts --counters "$counters" --seconds "$seconds" --work "$work/restarts" \
            --restarts 2 --restart-command "$restart" || rc=1
    exit $rc
fi

build=$(cd "${1:-$here/build}" && pwd)
tool="$build/bench/bench_counters"
counters=${2:-4}
seconds=${3:-20}
work=${COUNTERS_BENCH_DIR:-/tmp/canteen-counters}
if [ ! -x "$tool" ]; then
    echo "missing $tool: build with -DCANTEEN_BENCH=ON" >&2
    exit 2
fi
mkdir -p "$work"
pg_virtualenv -t -v 15 -- "$0" --inside "$tool" "$work" "$counters" "$seconds" > "$work/figures.txt" 2> "$work/cluster.log"
rc=$?
grep -v '^@ ' "$work/figures.txt"
grep '^@ ' "$work/figures.txt"
exit $rc
