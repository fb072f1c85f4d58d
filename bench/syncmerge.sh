#!/usr/bin/env bash
# Several guides in the memory of one: two 500-channel guides of DAYS days
# (the second a day later's version, every channel mapped) stored by
# quarnel-sync alone each, one after the other, and together as two sources
# of one run, which waits for the merge with the guides' programmes on disk.
# Prints each run's time and peak memory, and the merged run's beside its
# goals: a peak within 10% of the larger single guide's, a time at most 1.2
# times the two single runs'.
#   bench/syncmerge.sh [DAYS]        (default: 31)
set -euo pipefail
cd "$(dirname "$0")/.."
days=${1:-31}
channels=500
scripts/deps.sh time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel-sync quarnel-genguide >/dev/null

work=$(mktemp -d /tmp/quarnel-syncmerge-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
source bench/lib.sh
build-bench/quarnel-genguide 0 "$channels" "days=$days" > "$work/a.xml"
build-bench/quarnel-genguide 0 "$channels" changed "days=$days" > "$work/b.xml"
for ((c = 0; c < channels; c++)); do echo "ch$c.example $((c + 1)):1:1"; done > "$work/channels.map"

empty() {
    rm -rf "$work/epg.db" "$work/state"
    sqlite3 "$work/epg.db" < examples/schema.sql
    sqlite3 "$work/epg.db" "insert into services select value || ':1:1', 'S' || value, 'P'
                            from generate_series(1, $channels)"
}
# The configuration of a run with the sources named.
configure() {
    {
        printf '[cache]\ndatabase = %s\nwindow = %d\nstate = %s/state\n' \
            "$work/epg.db" $((days * 24)) "$work"
        for source in "$@"; do
            printf '[source %s]\nfile = %s/%s.xml\nmap = %s/channels.map\nmax_size = 4096\n' \
                "$source" "$work" "$source" "$work"
        done
    } > "$work/$(echo "$@" | tr -d ' ').conf"
}
configure a
configure b
configure a b
# "<seconds> <peak KB>" of one sync of `conf`.
run() {
    /usr/bin/time -o "$work/time" -f "%e %M" build-bench/quarnel-sync -q --force \
        -c "$work/$1.conf" >/dev/null
    tail -n 1 "$work/time"
}

machine_line
printf 'guides: %s channels, %s days, %d programmes each\n' "$channels" "$days" \
    "$(grep -c '<programme ' "$work/a.xml")"
empty
read -r ta pa <<< "$(run a)"
read -r tb pb <<< "$(run b)"
empty
read -r tab pab <<< "$(run ab)"
awk -v ta="$ta" -v pa="$pa" -v tb="$tb" -v pb="$pb" -v tab="$tab" -v pab="$pab" 'BEGIN {
    larger = pa > pb ? pa : pb
    printf "(a) guide a alone, empty cache:        %8.2f s  peak %6.1f MB\n", ta, pa / 1024
    printf "(b) guide b alone, after it:           %8.2f s  peak %6.1f MB\n", tb, pb / 1024
    printf "(c) a and b merged, empty cache:       %8.2f s  peak %6.1f MB\n", tab, pab / 1024
    printf "    peak (c) / larger of (a), (b): %.2f (goal: at most 1.1)\n", pab / larger
    printf "    time (c) / ((a) + (b)): %.2f (goal: at most 1.2)\n", tab / (ta + tb) }'
