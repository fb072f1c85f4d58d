#!/usr/bin/env bash
# XMLTV benchmark: a guide of MB megabytes of which one channel is mapped,
# imported beside `xmllint --stream --noout` (the parse-only limit) on the
# same file. Prints both times, their ratio and the import's peak memory.
#   bench/xmltv.sh [MB]        (default: 200)
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-200}
scripts/deps.sh time libxml2-utils
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel quarnel-genguide >/dev/null

work=$(mktemp -d /tmp/quarnel-xmltv-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
build-bench/quarnel-genguide "$mb" > "$work/guide.xml"
source bench/lib.sh
setup() { fresh_db "$work/a.db"; }
import_cmd=(build-bench/quarnel -t xmltv -d "$work/a.db" -f "$work/guide.xml" -c ch7.example -n Bench)
import() { "${import_cmd[@]}"; }
parse() { xmllint --stream --noout "$work/guide.xml"; }

machine_line
printf 'guide: %s, %d programmes, one channel mapped\n' "$(du -h "$work/guide.xml" | cut -f1)" \
    "$(grep -c '<programme ' "$work/guide.xml")"
ta=$(best_of_three setup import)
tb=$(best_of_three setup parse)
setup
peak=$(peak_kb "${import_cmd[@]}")
rows=$(sqlite3 "$work/a.db" "select count(*) from epgcache")
awk -v a="$ta" -v b="$tb" -v p="$peak" -v n="$rows" 'BEGIN {
    printf "(a) import (%d events stored):   %8.3f s\n", n, a
    printf "(b) xmllint --stream --noout:    %8.3f s\n", b
    printf "    ratio (a)/(b): %.2f (goal: at most 2)\n", a / b
    printf "    peak memory of (a): %.1f MB (goal: at most 32 MB)\n", p / 1024 }'
