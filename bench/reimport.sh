#!/usr/bin/env bash
# Daily import benchmark: a 500-channel, 14-day XMLTV guide with every channel
# mapped, imported (1) into an empty cache, (2) again into the cache that the
# first import filled, and (3) in its next day's version (every channel
# changed) into that cache. Prints the times, the ratios (2)/(1) and (3)/(1),
# and the peak memory of each.
#   bench/reimport.sh [CHANNELS]        (default: 500)
set -euo pipefail
cd "$(dirname "$0")/.."
channels=${1:-500}
scripts/deps.sh time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel quarnel-genguide >/dev/null

work=$(mktemp -d /tmp/quarnel-reimport-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
build-bench/quarnel-genguide 0 "$channels" > "$work/guide.xml"
build-bench/quarnel-genguide 0 "$channels" changed > "$work/changed.xml"
for ((c = 0; c < channels; c++)); do echo "ch$c.example $((c + 1)):1:1"; done > "$work/channels.map"
source bench/lib.sh

import_of() { build-bench/quarnel -t xmltv -d "$work/a.db" -f "$1" -m "$work/channels.map"; }
first() { import_of "$work/guide.xml"; }
same() { import_of "$work/guide.xml"; }
changed() { import_of "$work/changed.xml"; }
empty() {
    fresh_db "$work/a.db"
    sqlite3 "$work/a.db" "insert into services select value || ':1:1', 'S' || value, 'P'
                          from generate_series(1, $channels)"
}
filled() {
    empty
    first >/dev/null
}

machine_line
printf 'guide: %s channels, 14 days, %d programmes\n' "$channels" \
    "$(grep -c '<programme ' "$work/guide.xml")"
t1=$(best_of_three empty first)
rows=$(sqlite3 "$work/a.db" "select count(*) from epgcache")
t2=$(best_of_three filled same)
t3=$(best_of_three filled changed)
empty
p1=$(peak_kb build-bench/quarnel -t xmltv -d "$work/a.db" -f "$work/guide.xml" -m "$work/channels.map")
p2=$(peak_kb build-bench/quarnel -t xmltv -d "$work/a.db" -f "$work/guide.xml" -m "$work/channels.map")
p3=$(peak_kb build-bench/quarnel -t xmltv -d "$work/a.db" -f "$work/changed.xml" -m "$work/channels.map")
awk -v a="$t1" -v b="$t2" -v c="$t3" -v n="$rows" -v p1="$p1" -v p2="$p2" -v p3="$p3" 'BEGIN {
    printf "(1) first import, empty cache (%d rows stored): %8.3f s  peak %.1f MB\n", n, a, p1 / 1024
    printf "(2) same guide again:                          %8.3f s  peak %.1f MB\n", b, p2 / 1024
    printf "(3) changed guide:                             %8.3f s  peak %.1f MB\n", c, p3 / 1024
    printf "    ratio (2)/(1): %.2f (goal: at most 1.1)\n", b / a
    printf "    ratio (3)/(1): %.2f (goal: at most 1.2)\n", c / a }'
