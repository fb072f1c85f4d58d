#!/usr/bin/env bash
# Builds the importer and imports an example listings file into a fresh
# example database, twice: the second run adds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-demo -DQUARNEL_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target quarnel

out=demo-out
mkdir -p "$out"
rm -f "$out/guide.db"
sqlite3 "$out/guide.db" < examples/schema.sql
sqlite3 "$out/guide.db" < examples/services.sql
examples/make-listings.sh > "$out/listings.txt"
echo "== $(wc -l < "$out/listings.txt") programmes over four days in $out/listings.txt"

show() {
    sqlite3 -header -column "$out/guide.db" \
        "select serviceKey, eventId, datetime(startTime, 'unixepoch', 'localtime') as start,
                (stopTime - startTime) / 60 as minutes, source, length(eitData) as bytes,
                substr(hex(eitData), 1, 24) as header
         from epgcache order by startTime"
}

echo "== import into 'Example One'"
status=0
build-demo/quarnel -t uk_rt -d "$out/guide.db" -f "$out/listings.txt" -n "Example One" || status=$?
echo "exit status $status"
show
echo "== the same import again"
status=0
build-demo/quarnel -t uk_rt -d "$out/guide.db" -f "$out/listings.txt" -n "Example One" || status=$?
echo "exit status $status; rows stored: $(sqlite3 "$out/guide.db" 'select count(*) from epgcache')"
