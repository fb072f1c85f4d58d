#!/usr/bin/env bash
# A month of 500 channels in a small box's memory: imports 500-channel guides
# of 7 and 31 days (every channel mapped, -w 744) into an empty cache and
# again into the cache the first filled, and prints each run's time and peak
# memory beside the limit (xmllint --stream reading the same file, plus
# SQLite inserting the very rows the import stored, already encoded, with one
# prepared statement in one transaction); a guide in time order across
# channels; the pruning of a month of ended rows and the run after it; and the
# Radio Times import of 60,000 events beside SQLite's insert of its rows.
# Each figure is printed beside its goal.
#   bench/month.sh [CHANNELS]        (default: 500)
set -euo pipefail
cd "$(dirname "$0")/.."
channels=${1:-500}
scripts/deps.sh time libxml2-utils
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" \
    --target quarnel quarnel-genguide quarnel-genlistings quarnel-limit >/dev/null

work=$(mktemp -d /tmp/quarnel-month-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
source bench/lib.sh

# A database of the example schema with the services 1:1:1 to N:1:1.
services_db() {
    rm -f "$1"
    sqlite3 "$1" < examples/schema.sql
    sqlite3 "$1" "insert into services select value || ':1:1', 'S' || value, 'P'
                  from generate_series(1, $channels)"
}
for ((c = 0; c < channels; c++)); do echo "ch$c.example $((c + 1)):1:1"; done > "$work/channels.map"
import_of() {
    build-bench/quarnel -t xmltv -d "$work/a.db" -f "$1" -m "$work/channels.map" -w 744
}
peak_of() { peak_kb build-bench/quarnel -t xmltv -d "$work/a.db" -f "$1" -m "$work/channels.map" -w 744; }
empty() { services_db "$work/a.db"; }
limit_db() { services_db "$work/d.db"; }
limit() { build-bench/quarnel-limit insert "$work/rows.bin" "$work/d.db"; }

machine_line
declare -A peak1 peak2
for days in 7 31; do
    guide="$work/guide$days.xml"
    build-bench/quarnel-genguide 0 "$channels" "days=$days" > "$guide"
    first() { import_of "$guide"; }
    filled() { empty; first >/dev/null; }
    t1=$(best_of_three empty first)
    rows=$(sqlite3 "$work/a.db" "select count(*) from epgcache")
    build-bench/quarnel-limit dump "$work/a.db" "$work/rows.bin"
    tl=$(best_of_three limit_db limit)
    tx=$(best_of_three true xmllint --stream --noout "$guide")
    t2=$(best_of_three filled first)
    t1b=$(best_of_three empty first)
    t1=$(echo "$t1 $t1b" | awk '{print ($1 < $2 ? $1 : $2)}')
    empty
    peak1[$days]=$(peak_of "$guide")
    peak2[$days]=$(peak_of "$guide")
    awk -v d="$days" -v n="$rows" -v a="$t1" -v b="$t2" -v x="$tx" -v l="$tl" \
        -v p1="${peak1[$days]}" -v p2="${peak2[$days]}" 'BEGIN {
        printf "== %d days, %d events stored\n", d, n
        printf "limit: xmllint --stream %.2f s + SQLite insert %.2f s = %.2f s\n", x, l, x + l
        printf "first import: %.2f s, %.2fx the limit (goal: at most 1.5); peak %.1f MB, %.3f KB an event\n",
               a, a / (x + l), p1 / 1024, p1 / n
        printf "re-import:    %.2f s, %.2fx the first (goal: at most 1.2); peak %.1f MB (goal: at most 32 MB)\n",
               b, b / a, p2 / 1024 }'
done
awk -v a="${peak1[7]}" -v b="${peak1[31]}" -v c="${peak2[7]}" -v d="${peak2[31]}" 'BEGIN {
    printf "peaks, 31 days against 7: first import %+.1f%%, re-import %+.1f%% (goal: within 10%%)\n",
           (b - a) * 100 / a, (d - c) * 100 / c }'

# Programmes in time order across channels: every service held to the end.
build-bench/quarnel-genguide 0 "$channels" days=31 interleaved > "$work/interleaved.xml"
empty
pi=$(peak_of "$work/interleaved.xml")
ni=$(sqlite3 "$work/a.db" "select count(*) from epgcache")
awk -v p="$pi" -v n="$ni" 'BEGIN {
    printf "== 31 days in time order across channels: peak %.1f MB, %.3f KB an event (goal: at most 0.5)\n",
           p / 1024, p / n }'

# A month of ended rows: the same rows moved 32 days back, then a run.
empty
import_of "$work/guide31.xml" >/dev/null
sqlite3 "$work/a.db" "update epgcache set startTime = startTime - 32 * 86400,
                      stopTime = stopTime - 32 * 86400"
ended=$(sqlite3 "$work/a.db" "select count(*) from epgcache")
cp "$work/a.db" "$work/ended.db"
prune() { import_of "$work/guide31.xml"; }
with_ended() { cp "$work/ended.db" "$work/a.db"; }
tp=$(best_of_three with_ended prune)
next=$(best_of_three true prune)
without() { empty; }
tw=$(best_of_three without prune)
awk -v e="$ended" -v p="$tp" -v n="$next" -v w="$tw" 'BEGIN {
    printf "== pruning: %d ended rows removed by a run of %.2f s; the run after it %.2f s; ", e, p, n
    printf "the same import into a cache without them %.2f s\n", w }'

# Radio Times: 60,000 events of one service beside SQLite's insert of them.
export TZ=Europe/London
build-bench/quarnel-genlistings 60000 > "$work/list.txt"
rt_db() { services_db "$work/a.db"; sqlite3 "$work/a.db" "insert into services values ('1:2:3', 'Bench', 'P')"; }
rt() { build-bench/quarnel -t uk_rt -d "$work/a.db" -f "$work/list.txt" -n Bench; }
tr=$(best_of_three rt_db rt)
rt_db
rt
build-bench/quarnel-limit dump "$work/a.db" "$work/rows.bin"
tl=$(best_of_three limit_db limit)
tr2=$(best_of_three rt_db rt)
tr=$(echo "$tr $tr2" | awk '{print ($1 < $2 ? $1 : $2)}')
awk -v a="$tr" -v l="$tl" 'BEGIN {
    printf "== Radio Times, 60,000 events: %.3f s, SQLite insert %.3f s, %.2fx (goal: at most 1.3)\n",
           a, l, a / l }'
