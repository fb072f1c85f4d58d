#!/usr/bin/env bash
# Flash benchmark: what quarnel-sync writes on three nights, counted with
# strace (every write, pwrite and writev of the sync and its children, by
# the file written), beside the bytes of the events that changed and of the
# guides as downloaded, and the goals:
#   1. the first night, into an empty cache;
#   2. the same programmes in new bytes (each guide written again otherwise);
#   3. one day in seven changed (every programme of the fourth day and of
#      the eleventh has a new description).
# Two sources: "a", CHANNELS channels served by nginx on 127.0.0.1 with
# Content-Encoding: gzip, and "b", a file of CHANNELS channels, its first half
# a's channels (lost to a) and its second half services of its own; DAYS
# days each. Then the first night of "a" alone, for the goal of several
# sources against one.
#   bench/flash.sh [CHANNELS] [DAYS]     (default: 500 14)
set -euo pipefail
cd "$(dirname "$0")/.."
channels=${1:-500}
days=${2:-14}
scripts/deps.sh strace nginx-light time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel-sync quarnel-genguide >/dev/null

work=$(mktemp -d /tmp/quarnel-flash-bench-XXXXXX)
chmod 755 "$work"  # for nginx's workers
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
source bench/lib.sh
mkdir -p "$work/www" "$work/nginx"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<EOF
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    types { application/xml xml; }
    gzip on;
    gzip_types application/xml;
    gzip_min_length 0;
    server { listen 127.0.0.1:$port; root $work/www; }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx.conf" -e "$work/nginx/error.log"

half=$((channels / 2))
for ((c = 0; c < channels; c++)); do echo "ch$c.example $((c + 1)):1:1"; done > "$work/a.map"
for ((c = 0; c < channels; c++)); do
    if ((c < half)); then echo "ch$c.example $((c + 1)):1:1"; else echo "ch$c.example $((c + 1 + half)):1:1"; fi
done > "$work/b.map"
sqlite3 "$work/epg.db" < examples/schema.sql
sqlite3 "$work/epg.db" "insert into services select value || ':1:1', 'S' || value, 'P'
                        from generate_series(1, $((channels + half)))"
cp "$work/epg.db" "$work/empty.db"
configure() {
    {
        printf '[cache]\ndatabase = %s/epg.db\nwindow = %d\nstate = %s/state\n' \
            "$work" $((days * 24)) "$work"
        printf '[source a]\nurl = http://127.0.0.1:%d/a.xml\nmap = %s/a.map\nmax_size = 4096\n' \
            "$port" "$work"
        [ "$1" = one ] || printf '[source b]\nfile = %s/b.xml\nmap = %s/b.map\nmax_size = 4096\n' \
            "$work" "$work"
    } > "$work/sync.conf"
}

# Writes the night's guides: $1 is "" (the first), "rewritten" or "changed".
guides() {
    local kind=$1 changed=""
    [ "$kind" = changed ] && changed=oneday
    build-bench/quarnel-genguide 0 "$channels" $changed "days=$days" > "$work/a.xml"
    cp "$work/a.xml" "$work/b.xml"
    if [ "$kind" = rewritten ]; then
        # The same programmes in other bytes: another indentation.
        sed -i 's/^  </ </' "$work/a.xml" "$work/b.xml"
    fi
    mv "$work/a.xml" "$work/www/a.xml"
    touch "$work/www/a.xml" "$work/b.xml"
}

# Bytes the last traced run wrote: "<total> <database> <journal> <state folder> <downloads>".
written() {
    python3 - "$work/trace" "$work/epg.db" "$work/state/" <<'PY'
import re, sys
trace, db, state = sys.argv[1:]
call = re.compile(r'^\d+ +(?:write|pwrite64|writev|pwritev2?)\(\d+<(.*?)>.* = (\d+)$')
total = dbw = jw = sw = dl = 0
paths = {}
for line in open(trace, errors='replace'):
    m = call.match(line.rstrip('\n'))
    if not m:
        continue
    path, n = m.group(1), int(m.group(2))
    paths[path] = paths.get(path, 0) + n
    total += n
    if path == db:
        dbw += n
    elif path in (db + '-journal', db + '-wal'):
        jw += n
    elif path.startswith(state):
        sw += n
        if path.endswith('.new'):
            dl += n
print(total, dbw, jw, sw, dl)
# With FLASH_PATHS set, every file written, on standard error.
import os
if os.environ.get('FLASH_PATHS'):
    for path, n in sorted(paths.items(), key=lambda kv: -kv[1])[:8]:
        print('%12d %s' % (n, path), file=sys.stderr)
PY
}

# Bytes of the rows whose times or event differ from before.db's.
changed_bytes() {
    sqlite3 "$work/epg.db" "attach '$work/before.db' as b;
        select coalesce(sum(length(n.eitData)), 0) from epgcache n
        left join b.epgcache o on o.rowid = n.rowid and o.startTime = n.startTime
            and o.stopTime = n.stopTime and o.eitData = n.eitData
        where o.rowid is null"
}

night() {
    cp "$work/epg.db" "$work/before.db"
    strace -f -qq -y -e trace=write,pwrite64,writev,pwritev,pwritev2 -o "$work/trace" \
        build-bench/quarnel-sync -q -c "$work/sync.conf" || true
    read -r total dbw jw sw dl <<< "$(written)"
    events=$(changed_bytes)
    echo "$total $dbw $jw $sw $dl $events"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
row() {
    read -r total dbw jw sw dl events <<< "$2"
    printf '%-34s %10s %10s %10s %10s %10s %10s\n' "$1" "$(mb "$total")" "$(mb "$dbw")" \
        "$(mb "$jw")" "$(mb "$((sw - dl))")" "$(mb "$dl")" "$(mb "$events")"
}

machine_line
printf 'sources: a (%d channels, HTTP gzip) and b (%d channels, %d of them a'"'"'s), %d days\n' \
    "$channels" "$channels" "$half" "$days"
printf '%-34s %10s %10s %10s %10s %10s %10s\n' night written database journal "state" downloads \
    "changed"
configure two
guides ""
first=$(night)
row "first" "$first"
guides rewritten
same=$(night)
row "the same programmes in new bytes" "$same"
guides changed
changed=$(night)
row "one day in seven changed" "$changed"
rm -rf "$work/state"
cp "$work/empty.db" "$work/epg.db"
configure one
guides ""
alone=$(night)
row "first, source a alone" "$alone"

read -r t1 _ _ _ d1 e1 <<< "$first"
read -r t2 _ _ _ d2 _ <<< "$same"
read -r t3 _ _ _ d3 e3 <<< "$changed"
read -r ta _ _ _ da ea <<< "$alone"
awk -v t2="$t2" -v d2="$d2" -v t3="$t3" -v d3="$d3" -v e3="$e3" -v t1="$t1" -v d1="$d1" \
    -v e1="$e1" -v ta="$ta" -v da="$da" -v ea="$ea" 'BEGIN {
    printf "the same programmes in new bytes: %.2f MB written besides the downloads (goal: at most 1 MB)\n", (t2 - d2) / 1e6
    printf "one day in seven changed: %.2f times the changed events'"'"' bytes besides the downloads (goal: at most 3)\n", (t3 - d3) / e3
    printf "first night, two sources against one: %.2f (goal: at most 1.5)\n", (t1 - d1) / (ta - da)
    printf "    (b brings services of its own: the events stored are %.2f times as many bytes, and each\n", e1 / ea
    printf "     byte of them costs %.2f times what it costs with a alone)\n", ((t1 - d1) / e1) / ((ta - da) / ea) }'
