#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages), builds, and then either
# starts the program (no argument) or runs every test ("test").
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
build_dir=${BUILD_DIR:-build}

build_packages=(build-essential cmake ninja-build pkg-config
                libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-cursor-dev libxcb-xkb-dev
                libxkbcommon-dev libxkbcommon-x11-dev libfreetype-dev
                libfontconfig-dev libjpeg62-turbo-dev libgtest-dev
                fonts-liberation2 fonts-dejavu-core xdg-utils)
# weston: the Wayland-only session of the desktop tests; feh, libx11-dev and
# libxtst-dev: the benchmark's reference and its frame watcher.
test_packages=(xvfb xauth openbox xdotool imagemagick x11-utils x11-xserver-utils file python3 procps strace
               clang libclang-rt-14-dev libfile-mimeinfo-perl weston feh libx11-dev libxtst-dev
               desktop-file-utils)  # desktop-file-validate, for the desktop entry's test

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

build() {  # build <warnings as errors: ON or OFF>
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDODI_WERROR="$1" >/dev/null
    cmake --build "$build_dir"
}

case "$mode" in
    run)
        install_missing "${build_packages[@]}"
        build OFF
        exec "$build_dir/zudodi-cad-demo"
        ;;
    test)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        # A warning fails the test run here, and in the two scripts below.
        build ON
        (cd "$build_dir" && ctest --output-on-failure -j"$(nproc)")
        # The same tests again on a build with the address, undefined-
        # behaviour and leak sanitizers; any report fails the run.
        bash tests/sanitize.sh
        # A short fuzzing run of the definition reader and the picture
        # loaders (FUZZ_SECONDS=600 ./setup.sh test for a long one).
        FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash tests/fuzz.sh
        ;;
    *)
        echo "usage: $0 [test]" >&2
        exit 2
        ;;
esac
