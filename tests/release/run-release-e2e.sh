#!/usr/bin/env bash
# Tests the release zip as a technician receives it: unpacked into a new folder, nothing of the
# build tree beside it.
# Usage: run-release-e2e.sh contents <zip> <version>
#        run-release-e2e.sh bench    <zip> <stand-in dir> <devsim> <program_wine_e2e.exe>
#                                    <bench.json with its expect block>
#        run-release-e2e.sh foreign  <zip> <32-bit stand-in dir> <release_wine_e2e.exe>
set -euo pipefail
mode=$1 zip=$2
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ ! -f "$zip" ]; then
    echo "no release zip at $zip: scripts/release.sh makes it" >&2
    exit 1
fi
work="$(mktemp -d)"
cleanup() {
    if declare -F pelvaro_leave_wine >/dev/null; then pelvaro_leave_wine; fi
    rm -rf "$work"
}
trap cleanup EXIT
unzip -q "$zip" -d "$work/unzipped"
folders=("$work"/unzipped/*)
if [ "${#folders[@]}" != 1 ] || [ ! -f "${folders[0]}/pelvaro.exe" ]; then
    echo "the zip must hold one folder with pelvaro.exe" >&2
    exit 1
fi
delivered="${folders[0]}"

# A folder "pelvaro-e2e" holding the delivered files and the given libraries, beside a copy of
# the test program that drives it.
place_program() {
    local libraries=$1 driver=$2
    mkdir -p "$work/run"
    cp -r "$delivered" "$work/run/pelvaro-e2e"
    cp "$libraries/FTD2XX.dll" "$libraries/FTChipID.dll" "$work/run/pelvaro-e2e/"
    cp "$driver" "$work/run/"
    echo "$work/run/$(basename "$driver")"
}

case "$mode" in
contents)
    version=$1
    [ "$(basename "$delivered")" = "pelvaro-$version-win64" ]
    (cd "$delivered" && sha256sum --quiet -c SHA256SUMS)
    listed="$(cut -d' ' -f3- "$delivered/SHA256SUMS" | sed 's/^\*//' | sort | tr '\n' ' ')"
    present="$(cd "$delivered" && ls | grep -vx SHA256SUMS | sort | tr '\n' ' ')"
    if [ "$listed" != "$present" ]; then
        echo "SHA256SUMS lists '$listed', the folder holds '$present'" >&2
        exit 1
    fi
    /usr/bin/python3 "$here/check-release-files.py" "$version" "$delivered"
    echo "Release zip: files, checksums, LIESMICH.txt and program images as expected."
    ;;
bench)
    libraries=$1 devsim=$2 driver=$3 bench=$4
    driver="$(place_program "$libraries" "$driver")"
    bash "$root/tests/e2e/run-wine-program-e2e.sh" "$devsim" "$driver" "$bench"
    ;;
foreign)
    libraries=$1 driver=$2
    driver="$(place_program "$libraries" "$driver")"
    source "$root/scripts/wine-join.sh" "$root"
    # A bench file that nothing may touch: 32-bit libraries are never called.
    echo '{"converters": []}' >"$work/bench.json"
    cp "$work/bench.json" "$work/bench-before.json"
    PELVARO_BENCH="$(winepath -w "$work/bench.json")" wine "$driver"
    cmp "$work/bench-before.json" "$work/bench.json"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
