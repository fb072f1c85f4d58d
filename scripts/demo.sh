#!/usr/bin/env bash
# Builds the importer and imports an example listings file into a fresh
# example database, twice (the second run adds nothing), then an example XMLTV
# guide, and shows what the cache holds with quarnel-show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-demo -DQUARNEL_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target quarnel quarnel-show quarnel-map quarnel-sync

out=demo-out
mkdir -p "$out"
rm -f "$out/guide.db"
sqlite3 "$out/guide.db" < examples/schema.sql
sqlite3 "$out/guide.db" < examples/services.sql
examples/make-listings.sh > "$out/listings.txt"
echo "== $(wc -l < "$out/listings.txt") programmes over four days in $out/listings.txt"


echo "== import into 'Example One'"
status=0
build-demo/quarnel -t uk_rt -d "$out/guide.db" -f "$out/listings.txt" -n "Example One" || status=$?
echo "exit status $status"
sqlite3 -header -column "$out/guide.db" \
    "select serviceKey, count(*) as events, min(eventId) as first_id, max(eventId) as last_id,
            sum(length(eitData)) as bytes
     from epgcache group by serviceKey"
echo "== the same import again"
status=0
build-demo/quarnel -t uk_rt -d "$out/guide.db" -f "$out/listings.txt" -n "Example One" || status=$?
echo "exit status $status; rows stored: $(sqlite3 "$out/guide.db" 'select count(*) from epgcache')"

echo "== quarnel-map suggests a channel map for an XMLTV guide (ISO-8859-1, gzip)"
examples/make-guide.sh > "$out/guide.xml"
gzip -nf -c "$out/guide.xml" > "$out/guide.xml.gz"
build-demo/quarnel-map -d "$out/guide.db" -f "$out/guide.xml.gz" | tee "$out/channels.map"
echo "== the guide imported through that map, as it is"
status=0
build-demo/quarnel -t xmltv -d "$out/guide.db" -f "$out/guide.xml.gz" -m "$out/channels.map" \
    -e utf8 -v || status=$?
echo "exit status $status"
echo "== and through examples/channels.map, which also maps the channel without a candidate"
status=0
build-demo/quarnel -t xmltv -d "$out/guide.db" -f "$out/guide.xml.gz" -m examples/channels.map \
    -e utf8 -v || status=$?
echo "exit status $status"

echo "== quarnel-sync: the guide and the listings as two sources of one nightly run, twice"
cat > "$out/sync.conf" <<CONF
[cache]
database = $PWD/$out/guide.db
window = 168
state = $PWD/$out/sync-state
[source guide]
file = $PWD/$out/guide.xml.gz
map = $PWD/examples/channels.map
[source listings]
file = $PWD/$out/listings.txt
type = uk_rt
service = Example One
CONF
rm -rf "$out/sync-state"
for run in first second; do
    status=0
    build-demo/quarnel-sync -c "$out/sync.conf" -v || status=$?
    echo "exit status $status ($run run)"
done

echo "== what the cache holds, as quarnel-show lists it: every service, cut at 6 events"
for key in $(sqlite3 "$out/guide.db" "select distinct serviceKey from epgcache order by 1"); do
    build-demo/quarnel-show -d "$out/guide.db" -r "$key" --long > "$out/service.txt"
    # The heading, the service line and the first events with their descriptions.
    events=$(grep -c '^ *[0-9-][0-9]* ' "$out/service.txt" || true)
    awk -v most=6 '/^ *-?[0-9]+  / { n++ } n > most { exit } { print }' "$out/service.txt"
    [ "$events" -gt 6 ] && echo "        … $((events - 6)) more"
done
echo "== the first event as JSON, and a check of the whole cache"
build-demo/quarnel-show -d "$out/guide.db" --json > "$out/events.jsonl"
head -n 1 "$out/events.jsonl"
build-demo/quarnel-show -d "$out/guide.db" --check
build-demo/quarnel-show -d "$out/guide.db" --html="$out/guide.html"
echo "== the cache as a page, to open in any browser: $out/guide.html"
