#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers. Warnings
# are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libdvbpsi-dev
jobs=$(nproc)

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DQUARNEL_WERROR=ON -DQUARNEL_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs")
}

run_suite build
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize -DQUARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# The fuzzers, a bounded time each (FUZZ_SECONDS=0 skips them).
if [ "${FUZZ_SECONDS:-60}" -gt 0 ]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
