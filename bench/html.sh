#!/usr/bin/env bash
# quarnel-show --html at the size of a full box: 200 services of three days
# (about 10,000 events, imported by the importer), the page written, then
# loaded in headless chromium, which reports how long the page took to load
# and lay out. Prints the figures.
#   bench/html.sh [services] [events per service]     (default: 200 50)
set -euo pipefail
cd "$(dirname "$0")/.."
services=${1:-200}
per=${2:-50}
scripts/deps.sh chromium
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target quarnel quarnel-show quarnel-genlistings >/dev/null
work=$(mktemp -d /tmp/quarnel-html-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TZ=UTC

sqlite3 "$work/guide.db" < examples/schema.sql
sqlite3 "$work/guide.db" "insert into services select value || ':2:3', 'Service ' || value, 'P'
                          from generate_series(1, $services)"
build-bench/quarnel-genlistings "$per" > "$work/list.txt"
for s in $(seq 1 "$services"); do
    build-bench/quarnel -t uk_rt -d "$work/guide.db" -f "$work/list.txt" -r "$s:2:3"
done
events=$(sqlite3 "$work/guide.db" "select count(*) from epgcache")
t0=$(date +%s.%N)
build-bench/quarnel-show -d "$work/guide.db" --html="$work/page.html"
t1=$(date +%s.%N)

cat > "$work/measure.html" <<'HTML'
<!DOCTYPE html><html><body><pre id="result"></pre>
<iframe id="page" style="width:1600px;height:1000px"></iframe>
<script>
var frame = document.getElementById('page'), begin = performance.now();
frame.addEventListener('load', function () {
  var loaded = performance.now();
  var doc = frame.contentDocument, grid = doc.querySelector('.grid');
  var boxes = doc.querySelectorAll('.ev').length;
  // One screen down, then the far corner: the frame after each jump.
  requestAnimationFrame(function () {
    var drawn = performance.now(), t1 = performance.now();
    grid.scrollTop += grid.clientHeight;
    requestAnimationFrame(function () {
      var screen = performance.now() - t1, t2 = performance.now();
      grid.scrollTop = grid.scrollHeight;
      grid.scrollLeft = grid.scrollWidth;
      requestAnimationFrame(function () {
        document.getElementById('result').textContent = [
          'boxes: ' + boxes, 'load: ' + (loaded - begin).toFixed(0) + ' ms',
          'first frame: ' + (drawn - begin).toFixed(0) + ' ms',
          'one screen down: ' + screen.toFixed(0) + ' ms',
          'jump to the far corner: ' + (performance.now() - t2).toFixed(0) + ' ms'].join('; ');
      });
    });
  });
});
frame.src = 'page.html';
</script></body></html>
HTML
dump=$(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --allow-file-access-from-files \
    --virtual-time-budget=60000 --dump-dom "file://$work/measure.html" 2>/dev/null)
printf 'events: %d in %d services; page: %s, written in %.2f s\n' "$events" "$services" \
    "$(du -h "$work/page.html" | cut -f1)" "$(echo "$t1 - $t0" | bc -l)"
echo "$dump" | grep -o '<pre id="result">[^<]*' | sed 's/<pre id="result">//; s/; /\n/g'
