#!/usr/bin/env bash
# Builds Pelvaro's Windows installer from the release's files with wixl (msitools):
#   build-msi.sh <folder with pelvaro.exe, pelvaro-cli.exe, LIESMICH.txt> <version> <epoch> <msi>
# The same files, version and epoch always give the same bytes: the cabinet's file times are the
# epoch, the product code is derived from the version, and finish-msi.py sets what wixl would
# take from the clock or the dice (see docs/ARCHITECTURE.md, "The release").
set -euo pipefail
files=$1 version=$2 epoch=$3 msi=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# Windows Installer compares versions of three fields: major and minor up to 255, build up to
# 65535.
if ! [[ "$version" =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,5})$ ]] ||
    ((BASH_REMATCH[1] > 255 || BASH_REMATCH[2] > 255 || BASH_REMATCH[3] > 65535)); then
    echo "build-msi: $version is no installer version (major.minor.build, at most 255.255.65535)" >&2
    exit 1
fi
for file in pelvaro.exe pelvaro-cli.exe LIESMICH.txt; do
    [ -f "$files/$file" ] || { echo "build-msi: $files/$file is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# wixl takes its sources by relative paths only, and the cabinet keeps each file's time (as
# local time: hence TZ).
mkdir -p "$work/files"
cp "$files/pelvaro.exe" "$files/pelvaro-cli.exe" "$files/LIESMICH.txt" "$root/res/pelvaro.ico" \
    "$work/files/"
chmod 0644 "$work/files/"*
touch -d "@$epoch" "$work/files/"*

# One product code per version, as a major upgrade needs: the same version always gets the same.
product_code="$(python3 -c 'import sys, uuid
print(str(uuid.uuid5(uuid.UUID("D3F67325-69FC-49AF-A727-0B0FA1923DB5"), "product " + sys.argv[1])).upper())' \
    "$version")"
if ! (cd "$work" && TZ=UTC wixl --arch x64 -D Version="$version" -D ProductCode="$product_code" \
        -D SourceDir=files -D IconFile=files/pelvaro.ico -o wixl.msi "$here/pelvaro.wxs") \
        >"$work/wixl.log" 2>&1; then
    cat "$work/wixl.log" >&2
    echo "build-msi: wixl failed" >&2
    exit 1
fi
# Debian's python3, which has the GObject bindings of libmsi.
/usr/bin/python3 "$here/finish-msi.py" "$work/wixl.msi" "$work/finished.msi" "$epoch"
mv -f "$work/finished.msi" "$msi"
