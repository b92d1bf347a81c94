#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; quick when everything is there.
set -euo pipefail

native=(cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev libgmock-dev googletest
        xvfb xauth iproute2 util-linux clang libclang-rt-14-dev imagemagick procps valgrind
        xdotool fontconfig fonts-dejavu-core openbox x11-utils libxcb1-dev libcli11-dev
        nlohmann-json3-dev libncurses-dev tmux clang-format
        libcpp-httplib-dev libboost-dev libqrencode-dev libsdl2-dev
        libmosquitto-dev mosquitto mosquitto-clients openssl
        chromium chromium-driver python3-selenium
        at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus dbus-x11
        dpkg-dev fakeroot file lintian desktop-file-utils appstream man-db
        pybind11-dev python3-pybind11 python3-dev python3-pytest)
# fonts-wine: the template font "MS Sans Serif" of the dialogs, as wine draws it.
windows=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 fonts-wine nsis zip
         unzip)

# npm for the page tests' pinned packages, from Debian unless a Node.js with npm is there.
command -v npm >/dev/null || native+=(nodejs npm)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

apt_install() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "$@"
}

need=($(missing "${native[@]}"))
if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    "${sudo[@]}" apt-get update -qq
    apt_install "${need[@]}"
fi

if [ "${ROXU_SKIP_WINDOWS:-0}" != 1 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
        "${sudo[@]}" apt-get update -qq
    fi
    need=($(missing "${windows[@]}"))
    if [ ${#need[@]} -gt 0 ]; then
        echo "setup: installing ${need[*]}"
        "${sudo[@]}" apt-get update -qq
        apt_install "${need[@]}"
    fi
fi

# The npm packages, exactly as each package-lock.json pins them: the page tests' axe-core, and
# the Blockly that roxu serve's Program view is built from.
for project in tests/browser cli/serve/page; do
    folder="$(dirname "$0")/../$project"
    installed_lock="$folder/node_modules/.installed-package-lock.json"
    if ! cmp -s "$folder/package-lock.json" "$installed_lock" 2>/dev/null; then
        echo "setup: npm ci in $project"
        npm ci --prefix "$folder" --no-audit --no-fund --ignore-scripts
        cp "$folder/package-lock.json" "$installed_lock"
    fi
done
