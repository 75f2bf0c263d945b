#!/usr/bin/env bash
# Every report benchmark on five and on twenty years of history, side by side.
#
#   bench/run_scale.sh [build-dir]
#
# The two databases are taken from $SCALE_SOURCE (y5.db and y20.db; default /work/data) and
# copied to $SCALE_DIR (default /tmp/canteen-scale), or made there with gen_history when missing.
# The source files are only ever read. Each copy is first brought to the current schema by
# bench_upgrade (which times that), then every benchmark runs on it; each one's full output is
# kept in $SCALE_DIR/<size>-<bench>.txt. The table at the end sets each figure at twenty years
# beside the one at five; "ratio" is 20y / 5y and the target is at most 1.5.
#
# Build first, with benchmarks on:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCANTEEN_BENCH=ON
#   cmake --build build -j2
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
bin="$build/bench"
source_dir=${SCALE_SOURCE:-/work/data}
work=${SCALE_DIR:-/tmp/canteen-scale}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$work"

reports="bench_painted bench_invoice_report bench_purchase bench_upload_history bench_raw_material bench_balance_sheet bench_stock bench_usage"
for b in bench_upgrade gen_history bench_billing $reports; do
    if [ ! -x "$bin/$b" ]; then
        echo "missing $bin/$b: build with -DCANTEEN_BENCH=ON first" >&2
        exit 2
    fi
done

run() { # size, name, command...: the output kept, its figures collected
    local size=$1 name=$2
    shift 2
    echo "== $size: $name" >&2
    "$@" > "$work/$size-$name.txt" 2> "$work/$size-$name.err"
    local rc=$?
    [ $rc -le 1 ] || echo "   $name ended with code $rc (see $work/$size-$name.err)" >&2
    grep '^@ ' "$work/$size-$name.txt" | sed "s/^@ /$size /" >> "$work/figures.txt"
}

: > "$work/figures.txt"
for years in 5 20; do
    size="y$years"
    original="$work/$size-original.db"
    rm -f "$original" "$original-wal" "$original-shm"
    if [ -f "$source_dir/$size.db" ]; then
        cp "$source_dir/$size.db" "$original"
    else
        echo "== $size: no $source_dir/$size.db, generating $years years" >&2
        "$bin/gen_history" "$original" --years "$years" > "$work/$size-gen_history.txt" 2>&1 || exit 2
    fi
    chmod u+w "$original"
    db="$work/$size.db"
    run "$size" bench_upgrade "$bin/bench_upgrade" "$original" "$db"
    [ -f "$db" ] || { echo "no upgraded copy for $size" >&2; exit 2; }
    for b in $reports; do
        run "$size" "$b" "$bin/$b" "$db"
    done
    run "$size" bench_billing "$bin/bench_billing" "$db" --only save
done

echo
echo "Each report screen, click to painted (ms, median), the longest still window (gap, ms), the"
echo "least-work floor (ms), the bill save, the schema upgrade and the peak memory; 5y vs 20y."
awk '
    { key = $2; if (!(key in seen)) { seen[key] = 1; order[++n] = key } v[$1, key] = $3 }
    END {
        printf "%-52s %12s %12s %7s  %s\n", "figure", "5 years", "20 years", "ratio", "20y within 1.5x of 5y"
        for (i = 1; i <= n; ++i) {
            k = order[i]; a = v["y5", k]; b = v["y20", k]
            if (a == "" || b == "") { printf "%-52s %12s %12s %7s  %s\n", k, a == "" ? "-" : a, b == "" ? "-" : b, "-", "-"; continue }
            a += 0; b += 0
            r = (a > 0) ? b / a : 0
            printf "%-52s %12.2f %12.2f %7.2f  %s\n", k, a, b, r, (a > 0 && r <= 1.5) || (a == 0 && b == 0) ? "met" : "MISSED"
        }
    }' "$work/figures.txt"
echo
echo "Targets of each benchmark (met / MISSED), from their own outputs:"
for f in "$work"/y5-*.txt "$work"/y20-*.txt; do
    grep -H -E 'MISSED|met$|met\)|met ' "$f" 2>/dev/null | sed "s|$work/||"
done
