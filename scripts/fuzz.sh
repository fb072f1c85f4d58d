#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time from the seed corpus; fails on any finding.
#   scripts/fuzz.sh [seconds per target] [target ...]   (default: 60, all targets)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_listing fuzz_eventstore fuzz_dvbtime fuzz_eventview fuzz_xmltv
                                     fuzz_channelmap fuzz_syncconfig)
scripts/deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUARNEL_FUZZ=ON -DQUARNEL_TESTS=OFF \
    -DQUARNEL_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)"

work=$(mktemp -d /tmp/quarnel-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    echo "== $target for ${seconds}s"
    # A guide gets room to nest deep and a dictionary of its words.
    options=(-max_len=16384)
    [ "$target" = fuzz_xmltv ] && options=(-max_len=262144)
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    if ! build-fuzz/fuzz/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "${options[@]}" -artifact_prefix="$work/$target-" -print_final_stats=1 \
        "$work/$target" "fuzz/corpus/$target" > "$work/$target.log" 2>&1; then
        echo "$target found a fault:"
        tail -n 60 "$work/$target.log"
        for crash in "$work/$target"-*; do
            [ -e "$crash" ] && { echo "input ($crash):"; od -A d -t x1 "$crash" | head -n 20; }
        done
        status=1
    else
        grep -E "^stat::number_of_executed_units|Done [0-9]+ runs" "$work/$target.log" | tail -n 1
    fi
done
exit $status
