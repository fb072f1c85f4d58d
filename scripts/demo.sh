#!/usr/bin/env bash
# Builds the importer and shows its help.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target quarnel
build/quarnel -? || true
