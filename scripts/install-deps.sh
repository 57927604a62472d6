#!/usr/bin/env bash
# Installs with apt-get whatever the builds, the tests and the demo need and is not there yet.
# Quick when everything is present: it asks dpkg first and only then apt-get.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev googletest
    nlohmann-json3-dev
    libftdi1-dev libusb-1.0-0-dev umockdev libumockdev-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
    wine wine64
    xvfb xauth x11-apps imagemagick
    python3 python3-pefile unzip
    wixl msitools gir1.2-libmsi-1.0 python3-gi
    postgresql odbc-postgresql unixodbc unixodbc-dev openssl
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi
