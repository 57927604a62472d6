#!/usr/bin/env bash
# Makes the releases, built from the committed tree (HEAD):
#   dist/pelvaro-<version>-win64.zip      every shipped Windows program, LIESMICH.txt, SHA256SUMS;
#   dist/pelvaro-<version>-x64.msi        the same programs and LIESMICH.txt as a Windows
#                                         installer (wixl; packaging/msi/);
#   dist/pelvaro-cli_<version>_amd64.deb  the console program for Debian 12 (libftdi1), its udev
#                                         rule and manual pages.
# The same commit always gives the same zip, the same installer and the same .deb, byte for byte.
# Usage: scripts/release.sh [--zip-only] [--msi-only] [--deb-only] [--windows] [--check]
#   (no option)   build all three
#   --zip-only    the zip
#   --msi-only    the installer
#   --deb-only    the .deb
#   --windows     the zip and the installer (what the Windows tests test)
#   (several of these build each one they name)
#   --check       build twice in separate folders and compare (instead of writing dist/); when
#                 the work tree is the commit's, its own build's zip and installer are compared too
# The Windows programs are the windows preset's (the images the Windows tests run), stripped:
# taken from the work tree's build/windows when the work tree is HEAD's tree exactly, else built
# from HEAD's tree in a scratch folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

make_zip=false make_msi=false make_deb=false check=false
for argument in "$@"; do
    case "$argument" in
        --zip-only) make_zip=true ;;
        --msi-only) make_msi=true ;;
        --deb-only) make_deb=true ;;
        --windows) make_zip=true make_msi=true ;;
        --check) check=true ;;
        *) echo "release: unknown option $argument (--zip-only, --msi-only, --deb-only," \
               "--windows, --check)" >&2
           exit 2 ;;
    esac
done
if ! $make_zip && ! $make_msi && ! $make_deb; then make_zip=true make_msi=true make_deb=true; fi

version="$(sed -n 's/^project(Pelvaro VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
name="pelvaro-$version-win64"
deb_name="pelvaro-cli_${version}_amd64.deb"
msi_name="pelvaro-$version-x64.msi"
# HEAD is read once: a commit made while the release is built must not mix into it.
commit="$(git rev-parse HEAD)"
# Every time stamp in both releases is the commit's.
epoch="$(git log -1 --format=%ct "$commit")"

# Installs with apt-get what a release's build and checks need and is not there yet (the
# packages listed in <list>: scripts/deb-deps.txt for the .deb, scripts/msi-deps.txt for the
# installer); quick when everything is present.
install_packages() {
    local package missing=()
    while read -r package; do
        [ -n "$package" ] || continue
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done <"$1"
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo_cmd=()
        if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
        "${sudo_cmd[@]}" apt-get update
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
            "${missing[@]}"
    fi
}

# The commit's tree in <work>/source, once per work folder (the zip and the .deb share it).
extract_source() {
    local source="$1/source"
    [ -d "$source" ] && return 0
    mkdir -p "$source"
    git archive --format=tar "$commit" | tar -x -C "$source"
}

# Whether the work tree is the commit's tree exactly: HEAD is still the commit, nothing changed,
# nothing untracked that git does not ignore, no file whose changes git is told to overlook.
tree_is_commit() {
    [ "$(git rev-parse HEAD)" = "$commit" ] &&
        [ -z "$(git status --porcelain --untracked-files=normal)" ] &&
        [ -z "$(git ls-files -v | grep '^[a-zS]')" ]
}

# Builds the shipped Windows programs in the windows preset's folder of the tree <source>. They
# are the very images the Windows tests run: the release compiles nothing of its own. --fresh
# drops whatever the folder's cache holds beyond the preset; with the preset's settings ninja
# then finds nothing to redo. The build's output is shown only when it fails.
build_windows_programs() {
    local source=$1 log=$2
    if ! (cd "$source" && cmake --preset windows --fresh &&
            cmake --build --preset windows --target pelvaro_release_programs -j "$(nproc)") \
            >"$log" 2>&1; then
        cat "$log" >&2
        echo "release: the Windows build of the shipped programs failed" >&2
        exit 1
    fi
}

# Builds the Windows releases from the commit, staged in <work>: the zip to <zip> and the
# installer to <msi> (each only where named; "" for none). <from> is "tree" for the work tree's
# own build (build/windows, which the test command has just built for its tests; only when the
# work tree is the commit's tree) or "archive" for the commit's tree unpacked in <work>.
build_release() {
    local work=$1 zip=$2 msi=$3 from=$4
    local source stage="$work/stage/$name"
    if [ "$from" = tree ]; then
        source=$root
    else
        extract_source "$work"
        source="$work/source"
    fi
    mkdir -p "$stage"
    build_windows_programs "$source" "$work/zip-build.log"
    # The tests read the programs' symbols; the zip's copies go without them. strip would write
    # its own time into the PE header unless SOURCE_DATE_EPOCH names one: 0, as the linker's
    # --no-insert-timestamp leaves it.
    while read -r program; do
        [ -n "$program" ] || continue
        SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip --strip-all \
            -o "$stage/$(basename "$program")" "$program"
    done <"$source/build/windows/shipped-programs.txt"
    # Notepad shows the umlauts right in UTF-8 with a byte order mark and CRLF line ends.
    {
        printf '\xEF\xBB\xBF'
        sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$source/res/LIESMICH.txt"
    } >"$stage/LIESMICH.txt"
    (cd "$stage" && LC_ALL=C sha256sum -- $(LC_ALL=C ls) >SHA256SUMS)
    # Times in the zip are the commit's, entries sorted, permissions fixed.
    if [ -n "$zip" ]; then
        python3 "$root/scripts/reproducible-zip.py" "$epoch" "$work/stage" "$name" "$zip"
    fi
    # The installer holds the zip's programs and LIESMICH.txt (its own tables say what it
    # installed); every time in it is the commit's too.
    if [ -n "$msi" ]; then
        bash "$source/packaging/msi/build-msi.sh" "$stage" "$version" "$epoch" "$msi"
    fi
    # Changed or committed meanwhile: then the tree's build may hold something else than the
    # commit, so the releases are made from the commit's own tree after all.
    if [ "$from" = tree ] && ! tree_is_commit; then
        echo "release: the work tree changed during the build; building from HEAD's tree" >&2
        rm -rf "$work/stage"
        rm -f ${zip:+"$zip"} ${msi:+"$msi"}
        build_release "$work" "$zip" "$msi" archive
    fi
}

# Builds the .deb from the commit in <work> and writes it to <deb>.
build_deb() {
    local work=$1 deb=$2
    # dpkg-shlibdeps wants the package's tree at debian/<package> beside a debian/control.
    local source="$work/source" build="$work/build-linux" package="$work/deb/debian/pelvaro-cli"
    local packaging="$work/source/packaging"
    extract_source "$work"
    (
        umask 022
        # Neither where the tree lies nor when it was built may reach the image; the stack
        # protector, full RELRO and immediate binding are what Debian builds its programs with,
        # and so is -O2 (GCC 12's -O3 also warns falsely of overlapping copies in std::string).
        local prefix_map="-ffile-prefix-map=$source=. -ffile-prefix-map=$build=."
        local hardening="-fstack-protector-strong"
        # Only the console program: the native tree also holds the tests and the simulators.
        # The build's output is shown only when it fails.
        if ! { cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_C_FLAGS="$prefix_map $hardening" \
                -DCMAKE_CXX_FLAGS="$prefix_map $hardening" \
                -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
                -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,-z,relro -Wl,-z,now" &&
                cmake --build "$build" --target pelvaro-cli -j "$(nproc)"; } >"$work/deb-build.log" 2>&1
        then
            cat "$work/deb-build.log" >&2
            echo "release: the native build of pelvaro-cli failed" >&2
            exit 1
        fi

        local changelog_version
        changelog_version="$(dpkg-parsechangelog -l "$packaging/changelog" -S Version)"
        if [ "$changelog_version" != "$version" ]; then
            echo "release: packaging/changelog starts with $changelog_version, the project is" \
                "$version: add an entry for $version at its top" >&2
            exit 1
        fi

        local programs
        programs="$(find "$build" -type f -name pelvaro-cli -perm -u+x)"
        if [ "$(wc -l <<<"$programs")" -ne 1 ] || [ -z "$programs" ]; then
            echo "release: expected one pelvaro-cli in the native build, found: ${programs:-none}" >&2
            exit 1
        fi
        mkdir -p "$package"
        install -D -m 0755 "$programs" "$package/usr/bin/pelvaro-cli"
        # What Debian's own packages leave out of a program: the compiler's version notes.
        strip --remove-section=.comment --remove-section=.note "$package/usr/bin/pelvaro-cli"
        install -D -m 0644 "$packaging/70-pelvaro-ft232r.rules" \
            "$package/usr/lib/udev/rules.d/70-pelvaro-ft232r.rules"
        local doc="$package/usr/share/doc/pelvaro-cli"
        install -D -m 0644 "$packaging/copyright" "$doc/copyright"
        # A version without a Debian revision is a native package: its changelog is changelog.gz.
        install -d -m 0755 "$doc"
        gzip -9n <"$packaging/changelog" >"$doc/changelog.gz"
        chmod 0644 "$doc/changelog.gz"
        # The German page is the reference; the English one serves every other locale.
        local date
        date="$(date -u -d "@$epoch" +%Y-%m-%d)"
        local page target
        for page in pelvaro-cli.de.1:de/man1 pelvaro-cli.1:man1; do
            target="$package/usr/share/man/${page#*:}/pelvaro-cli.1.gz"
            install -d -m 0755 "$(dirname "$target")"
            sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$packaging/${page%%:*}" |
                gzip -9n >"$target"
            chmod 0644 "$target"
        done

        # The libraries' symbol files give each dependency its lowest version; dpkg-shlibdeps
        # finds the package's root by its DEBIAN folder.
        install -d -m 0755 "$package/DEBIAN"
        printf 'Source: pelvaro\n\nPackage: pelvaro-cli\nArchitecture: amd64\n' \
            >"$work/deb/debian/control"
        local depends
        depends="$(cd "$work/deb" && dpkg-shlibdeps -O -edebian/pelvaro-cli/usr/bin/pelvaro-cli)"
        depends="${depends#shlibs:Depends=}"
        case "$depends" in
            *libftdi1-2*) ;;
            *) echo "release: pelvaro-cli does not link libftdi1 (dependencies: $depends)" >&2
               exit 1 ;;
        esac

        # As dpkg-gencontrol counts it: KiB per file, rounded up, and one per folder.
        local size
        size="$(find "$package" -mindepth 1 -path "$package/DEBIAN" -prune -o \
            \( -type f -printf '%s\n' \) -o -printf '1024\n' |
            awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')"
        sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$size/" \
            -e "s/@DEPENDS@/$depends/" "$packaging/control.in" >"$package/DEBIAN/control"
        (cd "$package" && find usr -type f | LC_ALL=C sort | xargs md5sum) \
            >"$package/DEBIAN/md5sums"
        chmod 0644 "$package/DEBIAN/control" "$package/DEBIAN/md5sums"

        find "$package" -type d -exec chmod 0755 {} +
        find "$package" -exec touch -h -d "@$epoch" {} +
        # Owner root, entries sorted by dpkg-deb, times clamped to SOURCE_DATE_EPOCH, and one
        # compressor setting whatever the machine's cores.
        SOURCE_DATE_EPOCH="$epoch" dpkg-deb --root-owner-group -Zxz -z9 --threads-max=1 \
            --uniform-compression --build "$package" "$deb" >/dev/null
    )
}

# Fails when lintian reports an error on <deb>; prints what it reports.
lint_deb() {
    local report
    report="$(lintian --tag-display-limit 0 "$1" 2>&1 | grep -v '^running with root privileges')" ||
        true
    [ -z "$report" ] || printf '%s\n' "$report"
    if grep -q '^E: ' <<<"$report"; then
        echo "release: lintian reports errors on $(basename "$1")" >&2
        exit 1
    fi
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: uncommitted changes are not part of the release; it is built from HEAD" >&2
fi
if $make_deb; then install_packages "$root/scripts/deb-deps.txt"; fi
if $make_msi; then install_packages "$root/scripts/msi-deps.txt"; fi
# Where a Windows release is made, its output path in <folder>; "" where it is not.
zip_in() { if $make_zip; then echo "$1"; fi; }
msi_in() { if $make_msi; then echo "$1"; fi; }

if $check; then
    differ=false
    for run in first second; do
        if $make_zip || $make_msi; then
            build_release "$scratch/$run" "$(zip_in "$scratch/$run.zip")" \
                "$(msi_in "$scratch/$run.msi")" archive
        fi
        if $make_deb; then build_deb "$scratch/$run" "$scratch/$run.deb"; fi
    done
    # The test command's zip and installer come from the work tree's own build when the tree is
    # the commit's: those must be the same bytes as well.
    if { $make_zip || $make_msi; } && tree_is_commit; then
        build_release "$scratch/tree" "$(zip_in "$scratch/tree.zip")" \
            "$(msi_in "$scratch/tree.msi")" tree
        for kind in zip msi; do
            if [ "$kind" = zip ] && ! $make_zip; then continue; fi
            if [ "$kind" = msi ] && ! $make_msi; then continue; fi
            if cmp -s "$scratch/first.$kind" "$scratch/tree.$kind"; then
                echo "release --check: the work tree's build gives the same $kind"
            else
                echo "release --check: the work tree's build (build/windows) gives another $kind" >&2
                cmp "$scratch/first.$kind" "$scratch/tree.$kind" >&2 || true
                differ=true
            fi
        done
    fi
    for kind in zip msi deb; do
        if [ "$kind" = zip ] && ! $make_zip; then continue; fi
        if [ "$kind" = msi ] && ! $make_msi; then continue; fi
        if [ "$kind" = deb ] && ! $make_deb; then continue; fi
        if cmp -s "$scratch/first.$kind" "$scratch/second.$kind"; then
            echo "release --check: identical $kind from two builds ($(sha256sum <"$scratch/first.$kind" | cut -d' ' -f1))"
        else
            echo "release --check: the two builds' ${kind}s differ" >&2
            cmp "$scratch/first.$kind" "$scratch/second.$kind" >&2 || true
            differ=true
        fi
    done
    if $make_deb; then lint_deb "$scratch/first.deb"; fi
    if $differ; then exit 1; fi
    exit 0
fi

mkdir -p dist
if $make_zip || $make_msi; then
    windows_from=archive
    if tree_is_commit; then windows_from=tree; fi
    if [ "$windows_from" = tree ]; then
        echo "release: the Windows programs from build/windows (the work tree is HEAD's tree)"
    else
        echo "release: the Windows programs built from HEAD's tree in a scratch folder"
    fi
    build_release "$scratch/release" "$(zip_in "$scratch/$name.zip")" \
        "$(msi_in "$scratch/$msi_name")" "$windows_from"
    if $make_zip; then
        mv -f "$scratch/$name.zip" "dist/$name.zip"
        echo "release: dist/$name.zip ($(git rev-parse --short "$commit"))"
    fi
    if $make_msi; then
        mv -f "$scratch/$msi_name" "dist/$msi_name"
        echo "release: dist/$msi_name ($(git rev-parse --short "$commit"))"
    fi
fi
if $make_deb; then
    build_deb "$scratch/release" "$scratch/$deb_name"
    lint_deb "$scratch/$deb_name"
    mv -f "$scratch/$deb_name" "dist/$deb_name"
    echo "release: dist/$deb_name ($(git rev-parse --short "$commit"))"
fi
