#!/usr/bin/env bash
# Cross-builds everything for a box's CPU and runs the whole GoogleTest suite
# under qemu-user; s390x stands in for a big-endian box.
#   scripts/cross.sh armhf|arm64|mipsel|s390x
# The target's libraries come from Debian: its packages are downloaded with
# apt-get download and unpacked into build-cross/sysroot-<arch> (installing
# them through multiarch can be refused when the target's package lists lag
# the host's).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
    armhf) triple=arm-linux-gnueabihf ;;
    arm64) triple=aarch64-linux-gnu ;;
    mipsel) triple=mipsel-linux-gnu ;;
    s390x) triple=s390x-linux-gnu ;;
    *) echo "usage: scripts/cross.sh armhf|arm64|mipsel|s390x" >&2; exit 2 ;;
esac
scripts/deps.sh "g++-$triple" qemu-user

sysroot=build-cross/sysroot-$arch
target_packages=(libsqlite3-0 libsqlite3-dev libxml2 libxml2-dev libicu72 liblzma5
                 zlib1g libgtest-dev libdvbpsi10 libdvbpsi-dev)
# libcurl and inih come with every library they need, but those the cross
# compiler brings itself.
with_libraries=(libcurl4-openssl-dev libinih-dev zlib1g-dev liblzma-dev)
brought='^(libc6|libc6-dev|libc-dev-bin|libgcc-s1|libstdc\+\+6|gcc-12-base|linux-libc-dev|libcrypt1|libcrypt-dev|libnsl2|libnsl-dev|libtirpc3|libtirpc-dev|libtirpc-common|rpcsvc-proto)$'
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "Adding the package lists of $arch (for downloading only)"
    $sudo dpkg --add-architecture "$arch"
    scripts/deps.sh --update-only
fi
mapfile -t libraries < <(apt-cache depends --recurse --no-recommends --no-suggests \
    --no-conflicts --no-breaks --no-replaces --no-enhances "${with_libraries[@]/%/:$arch}" |
    grep -E "^[a-z0-9].*:$arch\$" | sed "s/:$arch\$//" | grep -vE "$brought")
mapfile -t target_packages < <(printf '%s\n' "${target_packages[@]}" "${libraries[@]}" | sort -u)
# A sysroot unpacked from another list of packages is made again.
if [ "$(cat "$sysroot/.complete" 2>/dev/null)" != "${target_packages[*]}" ]; then
    rm -rf "$sysroot"
    mkdir -p "$sysroot/debs"
    echo "Downloading into $sysroot: ${target_packages[*]/%/:$arch}"
    (cd "$sysroot/debs" && apt-get download -qq "${target_packages[@]/%/:$arch}")
    for deb in "$sysroot"/debs/*.deb; do dpkg -x "$deb" "$sysroot"; done
    echo "${target_packages[*]}" > "$sysroot/.complete"
fi
# Links the packages make absolute ("libz.so -> /lib/.../libz.so.1") point
# into the sysroot, relative to where they are, or the linker finds only the
# static libraries and the programs carry copies of them.
root="$PWD/$sysroot"
find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    case "$target" in "$root"/*) ;; *) target="$root$target" ;; esac
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$target")" "$link"
done

build=build-cross/$arch
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
    -DQUARNEL_SYSROOT="$PWD/$sysroot" -DQUARNEL_WERROR=ON -DQUARNEL_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
start=$(date +%s)
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600)
echo "$arch: the suite ran in $(( $(date +%s) - start )) s under qemu-user"
scripts/package.sh "$build"
