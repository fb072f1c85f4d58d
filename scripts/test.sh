#!/usr/bin/env bash
# Builds everything and runs every test, warnings being errors:
#   - the GoogleTest suite in a release build and in a debug build under
#     AddressSanitizer and UndefinedBehaviorSanitizer;
#   - the same suite cross-built for each of CROSS_ARCHS (default "s390x
#     armhf"; empty skips them) and run under qemu-user;
#   - the Debian package: built, read back and installed into a scratch root;
#   - the fuzzers, FUZZ_SECONDS each (default 60; 0 skips them).
# Ends with one verdict line, "N passed, N failed", over everything it ran.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libdvbpsi-dev groff-base dpkg-dev file chromium tshark || exit 1
jobs=$(nproc)
log=$(mktemp /tmp/quarnel-test-XXXXXX)
trap 'rm -f "$log"' EXIT
passed=0
failed=0

# Runs a step, shows its output, and counts it as one result.
step() {
    local name=$1
    shift
    echo "== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
    fi
}

# Runs a command whose output ends in ctest's summary, and counts each test;
# a run without a summary (a failed build) counts as one failure.
suite() {
    local name=$1
    shift
    echo "== $name"
    "$@" 2>&1 | tee "$log"
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        echo "FAILED: $name (no test ran)"
        failed=$((failed + 1))
        return
    fi
    local bad total
    bad=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
    total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
}

native_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DQUARNEL_WERROR=ON -DQUARNEL_TESTS=ON "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs" &&
        (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs")
}

suite "release build" native_suite build -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    suite "ASan+UBSan build" native_suite build-sanitize -DQUARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
for arch in ${CROSS_ARCHS-s390x armhf}; do
    suite "cross build for $arch under qemu-user" scripts/cross.sh "$arch"
done
step "Debian package" scripts/package.sh build
if [ "${FUZZ_SECONDS:-60}" -gt 0 ]; then
    for target in fuzz_listing fuzz_eventstore fuzz_dvbtime fuzz_eventview fuzz_xmltv; do
        step "fuzzer $target" scripts/fuzz.sh "${FUZZ_SECONDS:-60}" "$target"
    done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
