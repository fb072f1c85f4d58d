#!/usr/bin/env bash
# Hostile guides benchmark: each guide the tests read (deep, expanding,
# long, numerous, packed), read by quarnel and quarnel-map, and served to
# quarnel-sync by a file source. Prints each run's exit status, time and
# peak memory beside the 64 MB goal.
#   bench/hostile.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh time xz-utils
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel quarnel-map quarnel-sync \
    quarnel-genhostile >/dev/null

work=$(mktemp -d /tmp/quarnel-hostile-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
source bench/lib.sh
fresh_db "$work/a.db"
# The box holds events of its own (of another service) for the guides'
# hours, so that quarnel-map reads their programmes too.
now=$(date +%s)
sqlite3 "$work/a.db" "insert into services values ('4:5:6', 'One', 'P');
    insert into services values ('9:9:9', 'Other', 'P');
    insert into epgcache values ('9:9:9', 1, $now, $((now + 6 * 3600)), 0, x'0001')"
echo "h.ex One" > "$work/h.map"

# "<status> <seconds> <peak MB>" of a command.
measure() {
    local status=0
    /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>&1 || status=$?
    # time says how a failing command ended before its figures: they are last.
    tail -n 1 "$work/time" | awk -v s="$status" '{ printf "%3d %6.2f s %6.1f MB", s, $1, $2 / 1024 }' 
}

machine_line
echo "goal: every run ends by itself within 64 MB"
printf '%-72s %-24s %-24s %-24s %-24s\n' guide "quarnel (status, time, peak)" \
    "quarnel by names" quarnel-map quarnel-sync
worst=0
while IFS=$'\t' read -r index _ name; do
    guide="$work/guide.xml"
    build-bench/quarnel-genhostile "$index" "$guide"
    printf '[cache]\ndatabase = %s\nstate = %s/state\n[source s]\nfile = %s\nmap = %s\n' \
        "$work/a.db" "$work" "$guide" "$work/h.map" > "$work/sync.conf"
    q=$(measure build-bench/quarnel -t xmltv -d "$work/a.db" -f "$guide" -c h.ex -n One)
    n=$(measure build-bench/quarnel -t xmltv -d "$work/a.db" -f "$guide")
    m=$(measure build-bench/quarnel-map -d "$work/a.db" -f "$guide")
    s=$(measure build-bench/quarnel-sync -c "$work/sync.conf" --force)
    printf '%-72s %-24s %-24s %-24s %-24s\n' "$name" "$q" "$n" "$m" "$s"
    for run in "$q" "$n" "$m" "$s"; do
        peak=$(echo "$run" | awk '{ print int($4) }')
        [ "$peak" -gt "$worst" ] && worst=$peak
    done
    rm -f "$guide"
done < <(build-bench/quarnel-genhostile)
echo "worst peak: $worst MB (goal: at most 64 MB)"
