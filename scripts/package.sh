#!/usr/bin/env bash
# Builds the Debian package of a build folder (default: a release build of
# this machine's architecture in build-package), shows its control fields and
# contents, installs it into a scratch dpkg root and runs the installed help.
#   scripts/package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh dpkg-dev file
build=${1:-build-package}
if [ -z "${1:-}" ]; then
    cmake -S . -B "$build" -DQUARNEL_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" >/dev/null
fi
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/quarnel_*.deb | head -n 1)
echo "== $deb"
dpkg-deb -I "$deb" | grep -E '^ (Package|Version|Architecture|Depends):'
dpkg-deb -c "$deb" | awk '{print $6}'
if [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]; then
    # A scratch root: the package is installed there as dpkg -i installs it,
    # without touching this machine's own packages.
    root=$(mktemp -d /tmp/quarnel-dpkg-XXXXXX)
    trap 'rm -rf "$root"' EXIT
    mkdir -p "$root/admin/updates" "$root/admin/info" "$root/inst"
    touch "$root/admin/status"
    dpkg --force-not-root --force-depends --force-script-chrootless --instdir="$root/inst" \
        --admindir="$root/admin" -i "$deb" >/dev/null 2>&1
    # The help ends the run with 255, as every run without a type does.
    help=$("$root/inst/usr/bin/quarnel" -? || true)
    echo "== installed; its quarnel -? says: ${help%%$'\n'*}"
    [ "${help%%$'\n'*}" = "Quarnel 0.1" ]
fi
