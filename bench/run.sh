#!/usr/bin/env bash
# Import benchmark: imports N synthetic programmes into a fresh database and
# compares it, side by side in one run, with the limit (SQLite inserting the
# same rows already encoded: one prepared statement, one transaction) and with
# the sqlite3 shell inserting them. Prints figures.
#   bench/run.sh [N ...]        (default: 1000 60000; one service holds at most 65,535 events)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel quarnel-genlistings quarnel-limit >/dev/null

work=$(mktemp -d /tmp/quarnel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TZ=Europe/London

source bench/lib.sh

import() { build-bench/quarnel -t uk_rt -d "$work/a.db" -f "$1" -n Bench; }
shell_batch() { sqlite3 "$work/b.db" < "$work/batch.sql"; }
shell_rows() { sqlite3 "$work/c.db" < "$work/rows.sql"; }
setup_a() { fresh_db "$work/a.db"; }
setup_b() { fresh_db "$work/b.db"; }
setup_c() { fresh_db "$work/c.db"; }
limit() { build-bench/quarnel-limit insert "$work/rows.bin" "$work/d.db"; }
setup_d() { fresh_db "$work/d.db"; }

machine_line
: > "$work/empty.txt"
setup_a
baseline=$(peak_kb build-bench/quarnel -t uk_rt -d "$work/a.db" -f "$work/empty.txt" -n Bench)
printf 'baseline peak memory (empty listings): %d KB\n' "$baseline"

for n in "${@:-1000 60000}"; do
    for n in $n; do
        build-bench/quarnel-genlistings "$n" > "$work/list.txt"
        ta=$(best_of_three setup_a import "$work/list.txt")
        setup_a
        peak=$(peak_kb build-bench/quarnel -t uk_rt -d "$work/a.db" -f "$work/list.txt" -n Bench)
        rows=$(sqlite3 "$work/a.db" "select count(*) from epgcache")
        sqlite3 "$work/a.db" ".mode insert epgcache" "select * from epgcache" > "$work/rows.sql"
        { echo "BEGIN;"; cat "$work/rows.sql"; echo "COMMIT;"; } > "$work/batch.sql"
        tb=$(best_of_three setup_b shell_batch)
        build-bench/quarnel-limit dump "$work/a.db" "$work/rows.bin"
        td=$(best_of_three setup_d limit)
        # The import once more, right beside the limit.
        ta2=$(best_of_three setup_a import "$work/list.txt")
        ta=$(echo "$ta $ta2" | awk '{print ($1 < $2 ? $1 : $2)}')
        echo "== N = $n (rows stored: $rows)"
        awk -v n="$rows" -v a="$ta" -v b="$tb" -v d="$td" 'BEGIN {
            printf "(a) import:                         %8.3f s  %10.0f events/s\n", a, n / a
            printf "(d) limit, SQLite alone:            %8.3f s  %10.0f events/s\n", d, n / d
            printf "(b) sqlite3 shell, one transaction: %8.3f s  %10.0f events/s\n", b, n / b
            printf "    ratio (a)/(d): %.2f    ratio (a)/(b): %.2f\n", a / d, a / b }'
        if [ "$n" -le 1000 ]; then
            setup_c
            t0=$(now); shell_rows; t1=$(now)
            awk -v n="$rows" -v t0="$t0" -v t1="$t1" 'BEGIN {
                printf "(c) sqlite3 shell, one per row:     %8.3f s  %10.0f events/s\n", t1 - t0, n / (t1 - t0) }'
        fi
        awk -v p="$peak" -v base="$baseline" -v n="$rows" 'BEGIN {
            printf "    peak memory of (a): %d KB, %.2f KB per event above the baseline\n", p, (p - base) / n }'
    done
done

# The service lookup and the maxima query against a cache that already holds
# 1,000,000 rows of other services, without and with an index on serviceKey.
big="$work/big.db"
fresh_db "$big"
sqlite3 "$big" "
    insert into services select (1000 + value) || ':2:3', 'Service ' || value, 'P'
        from generate_series(1, 1000);
    insert into epgcache select (1000 + value % 1000) || ':2:3', value / 1000, 1700000000 + value,
        1700000600 + value, 1, randomblob(90) from generate_series(1, 1000000);"
build-bench/quarnel-genlistings 1 > "$work/one.txt"
lookup() {
    cp "$big" "$work/lookup.db"
    local t0 t1
    t0=$(now)
    build-bench/quarnel -t uk_rt -d "$work/lookup.db" -f "$work/one.txt" -n Bench
    t1=$(now)
    awk -v t0="$t0" -v t1="$t1" -v what="$1" 'BEGIN { printf "    %-34s %.3f s\n", what, t1 - t0 }'
}
# The two statements the import runs before it reads the file, timed by SQLite.
queries() {
    printf '%s\n' ".timer on" \
        "select serviceKey, name, provider from services where name = 'Service 500';" \
        "select max(eventId), max(startTime) from epgcache where serviceKey = '1500:2:3';" |
        sqlite3 "$big" |
        awk -v what="$1" '/^Run Time/ { t[++n] = $4 } END {
            printf "    %-34s service lookup %.3f s, maxima query %.3f s\n", what, t[1], t[2] }'
}
echo "== next to 1,000,000 rows of 1,000 other services"
queries "no index:"
lookup "whole import of 1 event, no index:"
sqlite3 "$big" "create index epgcache_service on epgcache (serviceKey)"
queries "index on epgcache (serviceKey):"
lookup "whole import, with that index:"
