#!/usr/bin/env bash
# Installs the build folder $1 into a fresh prefix and checks the tree: the
# programs, their man pages (which groff reads without a warning) and the
# documentation; runs the installed importer's help unless cross-built.
set -euo pipefail
build=$1
cross=${2:-}
prefix=$(mktemp -d /tmp/quarnel-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for f in bin/quarnel bin/quarnel-show bin/quarnel-map bin/quarnel-sync share/man/man1/quarnel.1 \
         share/man/man1/quarnel-show.1 share/man/man1/quarnel-map.1 share/man/man1/quarnel-sync.1 \
         lib/systemd/system/quarnel-sync.service lib/systemd/system/quarnel-sync.timer \
         share/doc/quarnel/sync.conf \
         share/doc/quarnel/schema.sql share/doc/quarnel/services.sql \
         share/doc/quarnel/channels.map share/doc/quarnel/README.md \
         share/doc/quarnel/docs/quarnel-show-html.png \
         share/doc/quarnel/examples/make-guide.sh share/doc/quarnel/examples/make-listings.sh; do
    [ -e "$prefix/$f" ] || { echo "missing: $f"; status=1; }
done
for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
done
if [ -z "$cross" ]; then
    first=$("$prefix/bin/quarnel" -? | head -n 1 || true)
    [ "$first" = "Quarnel 0.1" ] || { echo "installed quarnel -? printed '$first'"; status=1; }
fi
exit $status
