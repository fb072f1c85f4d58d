#!/usr/bin/env bash
# Installs the build folder $1 into a fresh prefix and checks the tree: the
# programs, their compressed man pages (which groff reads without a warning),
# the documentation with its copyright and changelog, the nightly job's unit
# naming the installed program and configuration; runs the installed
# importer's help unless cross-built.
set -euo pipefail
build=$1
cross=${2:-}
prefix=$(mktemp -d /tmp/quarnel-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for f in bin/quarnel bin/quarnel-show bin/quarnel-map bin/quarnel-sync \
         share/man/man1/quarnel.1.gz share/man/man1/quarnel-show.1.gz \
         share/man/man1/quarnel-map.1.gz share/man/man1/quarnel-sync.1.gz \
         lib/systemd/system/quarnel-sync.service lib/systemd/system/quarnel-sync.timer \
         etc/quarnel/sync.conf share/doc/quarnel/sync.conf \
         share/doc/quarnel/copyright share/doc/quarnel/changelog.Debian.gz \
         share/doc/quarnel/schema.sql share/doc/quarnel/services.sql \
         share/doc/quarnel/channels.map share/doc/quarnel/README.md \
         share/doc/quarnel/examples/make-guide.sh share/doc/quarnel/examples/make-listings.sh; do
    [ -e "$prefix/$f" ] || { echo "missing: $f"; status=1; }
done
for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
done
unit=$(cat "$prefix/lib/systemd/system/quarnel-sync.service")
[[ "$unit" == *"ExecStart=$prefix/bin/quarnel-sync -c $prefix/etc/quarnel/sync.conf"* ]] ||
    { echo "the unit does not run $prefix/bin/quarnel-sync"; status=1; }
# The installed README is the box's: no building, and the files it names are there.
grep -q 'build-demo\|cmake ' "$prefix/share/doc/quarnel/README.md" &&
    { echo "the installed README speaks of building"; status=1; }
grep -q "^## Removing" "$prefix/share/doc/quarnel/README.md" ||
    { echo "the installed README says nothing of removing"; status=1; }
for f in $(grep -o "$prefix/share/doc/quarnel/[A-Za-z0-9_./-]*" "$prefix/share/doc/quarnel/README.md" |
           sed 's/[.]$//' | sort -u); do
    [ -e "$f" ] || { echo "the README names $f, which is not installed"; status=1; }
done
if [ -z "$cross" ]; then
    first=$("$prefix/bin/quarnel" -? | head -n 1 || true)
    [ "$first" = "Quarnel 0.1" ] || { echo "installed quarnel -? printed '$first'"; status=1; }
fi
exit $status
