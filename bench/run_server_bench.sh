#!/usr/bin/env bash
# The server benchmark (bench_server) against a database that holds a canteen's history.
#
#   bench/run_server_bench.sh [build-dir] <database> [-- fill command ...]
#
# With PGHOST set (a server of your own on which <database> is already filled), the bench runs
# there. Otherwise pg_virtualenv starts a throwaway PostgreSQL 15 cluster for the run (it sets
# the PG* variables and removes the cluster after), <database> is made in it and the fill command
# is run to fill it; "{db}" in the command stands for postgresql:///<database>. For example:
#
#   bench/run_server_bench.sh build canteen5 -- build/src/bresnova-canteen --copy-to-server {db} --from y5.db
#
# The bench's full output is kept in $SERVER_BENCH_DIR (default /tmp/canteen-server-bench).
# Build first with -DCANTEEN_BENCH=ON.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--inside" ]; then
    shift
    bench=$1 db=$2 out=$3
    shift 3
    if [ $# -gt 0 ]; then
        createdb "$db" || exit 2
        fill=()
        for a in "$@"; do fill+=("${a//\{db\}/postgresql:///$db}"); done
        echo "== filling $db: ${fill[*]}" >&2
        "${fill[@]}" > "$out.fill.txt" 2>&1 || { echo "the fill command failed (see $out.fill.txt)" >&2; exit 2; }
    fi
    "$bench" "postgresql:///$db" > "$out.txt" 2> "$out.err"
    rc=$?
    cat "$out.txt"
    exit $rc
fi

build=$here/build
if [ $# -gt 0 ] && [ -d "$1" ]; then
    build=$1
    shift
fi
build=$(cd "$build" && pwd)
db=${1:-}
if [ -z "$db" ]; then
    echo "usage: $0 [build-dir] <database> [-- fill command ...]" >&2
    exit 2
fi
shift
[ "${1:-}" = "--" ] && shift
bench=$build/bench/bench_server
if [ ! -x "$bench" ]; then
    echo "missing $bench: build with -DCANTEEN_BENCH=ON first" >&2
    exit 2
fi
work=${SERVER_BENCH_DIR:-/tmp/canteen-server-bench}
mkdir -p "$work"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [ -n "${PGHOST:-}" ] && [ $# -eq 0 ]; then
    exec "$0" --inside "$bench" "$db" "$work/bench_server"
fi
if [ $# -eq 0 ]; then
    echo "a throwaway cluster starts empty: give the command that fills $db after --" >&2
    exit 2
fi
# -t: the cluster in a temporary folder, so that runs beside other clusters do not collide.
pg_virtualenv -t -v 15 -- "$0" --inside "$bench" "$db" "$work/bench_server" "$@"
