#!/usr/bin/env bash
# Builds everything and runs every test, warnings being errors:
#   - the GoogleTest suite in a release build and in a debug build under
#     AddressSanitizer and UndefinedBehaviorSanitizer;
#   - the same suite cross-built for each of CROSS_ARCHS (default "s390x
#     armhf"; empty skips them) and run under qemu-user;
#   - the Debian package: built, read back and installed into a scratch root;
#   - the fuzzers, FUZZ_SECONDS each (default 60; 0 skips them).
# Each stage's whole output goes to a log file in test-logs/; the script
# prints one line per stage with its result and time, and the log's tail when
# a stage fails. It ends with one verdict line, "N passed, N failed", over
# every test and stage it ran.
set -uo pipefail
cd "$(dirname "$0")/.."
logs=test-logs
mkdir -p "$logs"
echo "Installing what is missing (log: $logs/deps.log)"
if ! scripts/deps.sh libdvbpsi-dev groff-base dpkg-dev file chromium tshark nginx-light python3 openssl time xz-utils xmltv-util \
    > "$logs/deps.log" 2>&1; then
    tail -n 30 "$logs/deps.log"
    exit 1
fi
jobs=$(nproc)
passed=0
failed=0

# Runs one stage with its output in $logs/<log>.log; prints its line.
# A stage whose log ends in ctest's summary counts each test, any other
# counts as one result.
stage() {
    local name=$1 log="$logs/$2.log"
    shift 2
    local start=$SECONDS status=0
    "$@" > "$log" 2>&1 || status=$?
    local took=$((SECONDS - start))
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    local result
    if [ -n "$summary" ]; then
        local bad total
        bad=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
        total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        [ "$status" -ne 0 ] && [ "$bad" -eq 0 ] && { failed=$((failed + 1)); bad=1; }
        result="$((total - bad))/$total tests passed"
        [ "$bad" -eq 0 ] || status=1
    elif [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        result="ok"
    else
        failed=$((failed + 1))
        result="FAILED"
    fi
    printf '%-40s %-24s %5d s  (%s)\n' "$name" "$result" "$took" "$log"
    if [ "$status" -ne 0 ]; then
        echo "---- last lines of $log"
        tail -n 40 "$log"
        echo "----"
    fi
}

native_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DQUARNEL_WERROR=ON -DQUARNEL_TESTS=ON "$@" &&
        cmake --build "$dir" -j "$jobs" &&
        (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs")
}

stage "release build and suite" release native_suite build -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    stage "ASan+UBSan build and suite" sanitize \
    native_suite build-sanitize -DQUARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
for arch in ${CROSS_ARCHS-s390x armhf}; do
    stage "$arch build, suite under qemu-user" "cross-$arch" scripts/cross.sh "$arch"
done
stage "Debian package" package scripts/package.sh build
if [ "${FUZZ_SECONDS:-60}" -gt 0 ]; then
    for target in fuzz_listing fuzz_eventstore fuzz_dvbtime fuzz_eventview fuzz_xmltv \
        fuzz_channelmap fuzz_syncconfig; do
        stage "fuzzer $target" "$target" scripts/fuzz.sh "${FUZZ_SECONDS:-60}" "$target"
    done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
