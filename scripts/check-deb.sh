#!/usr/bin/env bash
# Installs the .deb into a clean Debian 12 (bookworm) root, as a technician's apt-get would, and
# runs the installed program there: proof that its dependencies are declared and resolvable and
# that it starts on a bare system. Needs root (debootstrap, chroot, mount) and Debian's mirror.
# The bare root is made once and kept in build/check-deb/base; every run installs into a fresh
# copy of it, so a second run takes seconds.
# Usage: scripts/check-deb.sh [DEB]   (default: dist/pelvaro-cli_<version>_amd64.deb)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

fail() {
    echo "check-deb: FAILED: $*" >&2
    exit 1
}

version="$(sed -n 's/^project(Pelvaro VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
deb="$(realpath -e "${1:-dist/pelvaro-cli_${version}_amd64.deb}" 2>/dev/null)" ||
    fail "no package ${1:-dist/pelvaro-cli_${version}_amd64.deb}; make it with scripts/release.sh --deb-only"
[ "$(id -u)" -eq 0 ] || fail "debootstrap, chroot and mount need root"

# What debootstrap needs, from the same list as the release's (scripts/deb-deps.txt).
missing=()
while read -r package; do
    [ -n "$package" ] || continue
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done <"$root/scripts/deb-deps.txt"
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The mirror this machine's apt uses for bookworm's main component: the only one it reaches.
mirror="$(python3 - /etc/apt/sources.list /etc/apt/sources.list.d/* <<'EOF'
import sys


def one_line(text):
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if words[:1] != ["deb"]:
            continue
        words = words[1:]
        if words and words[0].startswith("["):
            while words and not words[0].endswith("]"):
                words.pop(0)
            words = words[1:]
        if len(words) >= 3 and words[1] == "bookworm" and "main" in words[2:]:
            yield words[0]


def deb822(text):
    for stanza in text.split("\n\n"):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if ("deb" in fields.get("types", "").split()
                and "bookworm" in fields.get("suites", "").split()
                and "main" in fields.get("components", "").split()
                and fields.get("enabled", "yes").lower() != "no"):
            yield from fields.get("uris", "").split()


for path in sys.argv[1:]:
    try:
        text = open(path, encoding="utf-8").read()
    except OSError:
        continue
    found = list(deb822(text) if path.endswith(".sources") else one_line(text))
    if found:
        print(found[0].rstrip("/"))
        break
EOF
)"
[ -n "$mirror" ] || fail "no bookworm main mirror in /etc/apt/sources.list or /etc/apt/sources.list.d/"

cache="$root/build/check-deb"
base="$cache/base"
work="$cache/run"
mkdir -p "$cache"

# Unmounts whatever this run mounted in <dir>; never removes a folder with a mount left in it.
unmount_in() {
    local mounted
    for mounted in $(awk -v dir="$1/" 'index($2, dir) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount "$mounted" 2>/dev/null || umount -l "$mounted"
    done
}
cleanup() {
    unmount_in "$work"
    if awk -v dir="$work/" 'index($2, dir) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "check-deb: $work still has mounts; left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT
cleanup

if [ ! -f "$cache/base.done" ] || [ "$(cat "$cache/base.done")" != "bookworm $mirror" ]; then
    echo "check-deb: making a bare bookworm root from $mirror (once; kept in $base)"
    unmount_in "$base"
    rm -rf --one-file-system "$base" "$cache/base.done"
    debootstrap --variant=minbase --arch=amd64 \
        --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
        bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        fail "debootstrap from $mirror did not finish; see $cache/debootstrap.log"
    echo "bookworm $mirror" >"$cache/base.done"
fi

echo "check-deb: installing $(basename "$deb") into a fresh copy of the bare root"
cp -a "$base" "$work"
cp /etc/resolv.conf "$work/etc/resolv.conf"
mount -t proc proc "$work/proc"
cp "$deb" "$work/tmp/"
in_root() {
    chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
in_root apt-get update -q >"$cache/apt.log" 2>&1 ||
    fail "apt-get update in the root; see $cache/apt.log"
in_root apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")" >>"$cache/apt.log" 2>&1 ||
    fail "apt-get install of the package in the root; see $cache/apt.log"
in_root dpkg -s pelvaro-cli | grep -q '^Status: install ok installed' ||
    fail "pelvaro-cli is not installed in the root"
for file in /usr/bin/pelvaro-cli /usr/lib/udev/rules.d/70-pelvaro-ft232r.rules \
    /usr/share/man/de/man1/pelvaro-cli.1.gz /usr/share/doc/pelvaro-cli/copyright; do
    [ -e "$work$file" ] || fail "$file is missing after the installation"
done
if in_root ldd /usr/bin/pelvaro-cli | grep -q "not found"; then
    in_root ldd /usr/bin/pelvaro-cli >&2
    fail "a library of pelvaro-cli is missing after the installation"
fi

# Runs pelvaro-cli in the root with <arguments>; leaves its exit code in $code, its standard
# output in $out and its standard error in $err.
run_program() {
    code=0
    timeout 60 chroot "$work" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
        pelvaro-cli "$@" >"$cache/out.txt" 2>"$cache/err.txt" || code=$?
    out="$(cat "$cache/out.txt")"
    err="$(cat "$cache/err.txt")"
    printf '\n$ pelvaro-cli %s\nexit code %s\n--- standard output\n%s\n--- standard error\n%s\n' \
        "$*" "$code" "$out" "$err"
}

run_program --help
[ "$code" -eq 0 ] || fail "pelvaro-cli --help ended with $code"
[ -n "$out" ] || fail "pelvaro-cli --help printed nothing"

# No converter is attached and the root has no USB: an empty list (0) or the converter
# library's German reason on standard error (3); a crash, a hang or anything else is wrong.
run_program liste
case "$code" in
    0) ;;
    3) [ -n "$err" ] || fail "pelvaro-cli liste ended with 3 and gave no reason" ;;
    *) fail "pelvaro-cli liste ended with $code (0 or 3 expected)" ;;
esac

echo
echo "check-deb: $(basename "$deb") installs on bookworm; --help ended with 0, liste with $code"
