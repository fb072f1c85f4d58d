#!/usr/bin/env bash
# Builds the Debian package of a build folder (default: a release build of
# this machine's architecture in build-package), shows its control fields and
# contents, and checks it as a box image takes it: lintian finds no error;
# the copyright file, the conffile and the unit naming the installed program
# are there; the unit's exposure (systemd-analyze security --offline) is at
# most 4.5. A package of this machine's architecture is also installed into a
# scratch dpkg root and its help run.
#   scripts/package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh dpkg-dev file lintian systemd
build=${1:-build-package}
if [ -z "${1:-}" ]; then
    cmake -S . -B "$build" -DQUARNEL_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" >/dev/null
fi
rm -f "$build"/quarnel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/quarnel_*.deb | head -n 1)
echo "== $deb"
dpkg-deb -I "$deb" | grep -E '^ (Package|Version|Architecture|Depends):'
dpkg-deb -c "$deb" | awk '{print $6}'
work=$(mktemp -d /tmp/quarnel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

echo "== lintian"
lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian" || true
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"

echo "== the package's files"
dpkg-deb -x "$deb" "$work/tree"
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/quarnel/sync.conf "$work/control/conffiles" || fail "/etc/quarnel/sync.conf is no conffile"
grep -q '^\[source ' "$work/tree/etc/quarnel/sync.conf" && fail "the conffile names a source"
head -n 1 "$work/tree/usr/share/doc/quarnel/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "no machine-readable copyright file"
unit="$work/tree/usr/lib/systemd/system/quarnel-sync.service"
program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
echo "the unit runs $program"
[ "$program" = /usr/bin/quarnel-sync ] && [ -x "$work/tree$program" ] ||
    fail "the unit runs '$program', which the package does not install"
exposure=$(systemd-analyze security --offline=yes "$unit" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
echo "the unit's exposure: ${exposure:-unknown} (goal: at most 4.5)"
awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 4.5) }' || fail "the unit is exposed over 4.5"

if [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]; then
    # A scratch root: the package is installed there as dpkg -i installs it,
    # without touching this machine's own packages.
    root="$work/root"
    mkdir -p "$root/admin/updates" "$root/admin/info" "$root/inst"
    touch "$root/admin/status"
    dpkg --force-not-root --force-depends --force-script-chrootless --instdir="$root/inst" \
        --admindir="$root/admin" -i "$deb" >/dev/null 2>&1
    # The help ends the run with 255, as every run without a type does.
    help=$("$root/inst/usr/bin/quarnel" -? || true)
    echo "== installed; its quarnel -? says: ${help%%$'\n'*}"
    [ "${help%%$'\n'*}" = "Quarnel 0.1" ] || fail "the installed quarnel does not run"

    # A box's life: the owner enabled the timer, the job kept its state and
    # a grabber its cache; then the package is removed, and purged.
    inst="$root/inst"
    mkdir -p "$inst/etc/systemd/system/timers.target.wants" "$inst/var/lib/quarnel" \
        "$inst/var/cache/quarnel/tv_grab"
    ln -s /usr/lib/systemd/system/quarnel-sync.timer \
        "$inst/etc/systemd/system/timers.target.wants/quarnel-sync.timer"
    echo guide > "$inst/var/lib/quarnel/uk.guide"
    echo cached > "$inst/var/cache/quarnel/tv_grab/x"
    dpkg_root() {
        dpkg --force-not-root --force-depends --force-script-chrootless --instdir="$inst" \
            --admindir="$root/admin" "$@" >/dev/null 2>&1
    }
    dpkg_root -r quarnel || fail "dpkg -r failed"
    [ -e "$inst/etc/systemd/system/timers.target.wants/quarnel-sync.timer" ] ||
        [ -L "$inst/etc/systemd/system/timers.target.wants/quarnel-sync.timer" ] &&
        fail "removed, the timer's enable link is left"
    [ -e "$inst/usr/bin/quarnel-sync" ] && fail "removed, quarnel-sync is left"
    [ -f "$inst/etc/quarnel/sync.conf" ] || fail "removed, the conffile is gone (a purge's to take)"
    echo "== removed: the timer's link and the programs are gone, the configuration stays"
    dpkg_root -P quarnel || fail "dpkg -P failed"
    left=$(cd "$inst" && find . -path ./var/lib/dpkg -prune -o -print | grep -i quarnel || true)
    [ -z "$left" ] || fail "purged, left behind: $left"
    echo "== purged: nothing of quarnel is left"
fi
exit $status
