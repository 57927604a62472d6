#!/usr/bin/env bash
# Makes the release a technician installs: dist/pelvaro-<version>-win64.zip, built from the
# committed tree (HEAD), with every shipped program, LIESMICH.txt and SHA256SUMS.
# The same commit always gives the same zip, byte for byte.
# Usage: scripts/release.sh           build the zip
#        scripts/release.sh --check   build it twice in separate folders and compare
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

version="$(sed -n 's/^project(Pelvaro VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
name="pelvaro-$version-win64"

# Builds the zip from HEAD in <work> and writes it to <zip>.
build_release() {
    local work=$1 zip=$2
    local source="$work/source" build="$work/build" stage="$work/stage/$name"
    mkdir -p "$source" "$stage"
    git archive --format=tar HEAD | tar -x -C "$source"
    # Neither where the tree lies nor when it was built may reach the images.
    local prefix_map="-ffile-prefix-map=$source=. -ffile-prefix-map=$build=."
    cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$prefix_map" -DCMAKE_CXX_FLAGS="$prefix_map" \
        -DCMAKE_EXE_LINKER_FLAGS="-s" >/dev/null
    cmake --build "$build" --target pelvaro_release_programs -j "$(nproc)" >/dev/null
    while read -r program; do
        [ -n "$program" ] && cp "$program" "$stage/"
    done <"$build/shipped-programs.txt"
    # Notepad shows the umlauts right in UTF-8 with a byte order mark and CRLF line ends.
    {
        printf '\xEF\xBB\xBF'
        sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$source/res/LIESMICH.txt"
    } >"$stage/LIESMICH.txt"
    (cd "$stage" && LC_ALL=C sha256sum -- $(LC_ALL=C ls) >SHA256SUMS)
    # Times in the zip are the commit's, entries sorted, permissions fixed.
    python3 "$root/scripts/reproducible-zip.py" "$(git log -1 --format=%ct HEAD)" \
        "$work/stage" "$name" "$zip"
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: uncommitted changes are not part of the release; it is built from HEAD" >&2
fi

if [ "${1:-}" = --check ]; then
    build_release "$scratch/first" "$scratch/first.zip"
    build_release "$scratch/second" "$scratch/second.zip"
    if cmp -s "$scratch/first.zip" "$scratch/second.zip"; then
        echo "release --check: identical zip from two builds ($(sha256sum <"$scratch/first.zip" | cut -d' ' -f1))"
    else
        echo "release --check: the two builds differ" >&2
        cmp "$scratch/first.zip" "$scratch/second.zip" >&2 || true
        exit 1
    fi
    exit 0
fi

mkdir -p dist
build_release "$scratch/release" "$scratch/$name.zip"
mv -f "$scratch/$name.zip" "dist/$name.zip"
echo "release: dist/$name.zip ($(git rev-parse --short HEAD))"
