#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and the machine
# lacks, after saying which packages; waits for another apt-get or dpkg that
# holds the package locks instead of failing.
#   scripts/deps.sh [extra packages...]
#   scripts/deps.sh --update-only      (refreshes the package lists)
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# dpkg's lock: wait up to five minutes for it.
apt_get=($sudo apt-get -o DPkg::Lock::Timeout=300)

update_lists() {
    # apt-get update takes the lists' lock, which the timeout above may not
    # cover: try again for a few minutes.
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        "${apt_get[@]}" update -qq && return 0
        echo "apt-get update failed (attempt $attempt; another apt-get may hold its lock); again in 30 s"
        sleep 30
    done
    return 1
}

if [ "${1:-}" = "--update-only" ]; then
    update_lists
    exit
fi

packages=(cmake g++ make pkg-config libsqlite3-dev sqlite3 libxml2-dev libcurl4-openssl-dev libinih-dev
          zlib1g-dev liblzma-dev libgtest-dev "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
update_lists
"${apt_get[@]}" install -y -qq "${missing[@]}" >/dev/null
