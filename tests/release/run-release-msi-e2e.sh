#!/usr/bin/env bash
# The Windows installer as an IT department meets it, under Wine in a Wine prefix made afresh for
# this run: a silent install with the line's settings, the installed pelvaro-cli on the
# simulator's bench reading them, an upgrade to a later version (built here from the package's
# own files, its console program marked) that keeps the settings and the journal, and an uninstall
# that takes every program file and leaves the journal and the settings. Installs with bad
# settings are refused before anything is written. Prints how long each installer run took.
# Usage: run-release-msi-e2e.sh <msi> <version> <stand-in dir> <devsim> <bench.json>
set -euo pipefail
msi=$1 version=$2 libraries=$3 devsim=$4 bench=$5
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ ! -f "$msi" ]; then
    echo "no installer at $msi: scripts/release.sh makes it" >&2
    exit 1
fi
check() { /usr/bin/python3 "$here/check-msi-e2e.py" "$@"; }
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-msi-e2e
# A prefix of this run alone: nothing installed before, no settings, no journal. Apart from the
# work folder, which a failed run keeps for a look: the prefix is some 700 MB.
prefix="$(mktemp -d)"
trap 'pelvaro_e2e_cleanup; rm -rf "$prefix"' EXIT
export PELVARO_WINEPREFIX="$prefix/wine"
unset WINEPREFIX
source "$root/scripts/wine-join.sh" "$root"

status=1
fail() {
    echo "msi e2e: $*" >&2
    exit 1
}

program_files="$(winepath -u 'C:\Program Files\Pelvaro')"
cli="$program_files/pelvaro-cli.exe"
station="Linie 2 / Platz 3 – Prüfstand"
zentrale="DSN=pelvaro-msi-e2e"

# msiexec <log name> <arguments...>: a silent installer run with its log, its exit code in rc and
# its seconds in seconds.
msiexec_run() {
    local name=$1
    shift
    local started=$EPOCHREALTIME
    rc=0
    timeout 120 wine msiexec "$@" /qn /l*v "$(winepath -w "$work/$name.log")" </dev/null \
        >"$work/$name.out" 2>&1 || rc=$?
    seconds="$(python3 -c 'import sys; print(f"{float(sys.argv[2]) - float(sys.argv[1]):.1f}")' \
        "$started" "$EPOCHREALTIME")"
}
# export_key <key> <file>: the key (64-bit view) as reg exports it; an empty file without it.
export_key() {
    rm -f "$2"
    wine reg export "$1" "$(winepath -w "$2")" /reg:64 /y >/dev/null 2>&1 || : >"$2"
}
settings() { export_key 'HKLM\Software\Pelvaro' "$1"; }
# registered <check> [<version>]: the list of installed programs and the Start-menu entry, in the
# folders of all users and of each user (Wine puts a per-machine entry into the user's).
registered() {
    export_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' "$work/uninstall.reg"
    check "$1" "$work/uninstall.reg" "${@:2}" "$(winepath -u 'C:\ProgramData')" \
        "$(winepath -u 'C:\users')"
}
cli_run() {
    local name=$1
    shift
    rc=0
    timeout 60 wine "$cli" "$@" </dev/null >"$work/$name.json" 2>"$work/$name.err" || rc=$?
}

echo "== the package's tables"
check tables "$msi" "$version"

echo "== refused: PFLICHT neither ja nor nein, ZENTRALE with a password"
for refused in "PFLICHT=vielleicht" "ZENTRALE=Driver={PostgreSQL Unicode};Server=db;PWD=geheim"; do
    msiexec_run refused /i "$(winepath -w "$msi")" "$refused"
    [ "$rc" != 0 ] || fail "an install with $refused was not refused"
    [ ! -e "$program_files" ] || fail "the refused install with $refused left $program_files"
    settings "$work/settings-refused.reg"
    [ ! -s "$work/settings-refused.reg" ] || fail "the refused install with $refused wrote settings"
done

echo "== silent install with the line's settings"
msiexec_run install /i "$(winepath -w "$msi")" "ZENTRALE=$zentrale" "STATION=$station" PFLICHT=nein
[ "$rc" = 0 ] || fail "the install ended with $rc: $(tail -n 20 "$work/install.out")"
echo "install: $seconds s"
mkdir -p "$work/shipped"
msiextract -C "$work/shipped" "$msi" >/dev/null
check installed "$program_files" "$work/shipped/Pelvaro"
/usr/bin/python3 "$here/check-release-files.py" "$version" "$program_files"
settings "$work/settings.reg"
check settings "$work/settings.reg" "Zentrale=$zentrale" "Station=$station" "Pflicht=nein"
registered registered "$version"

echo "== the installed pelvaro-cli: the bench, the settings, a journaled write"
cp "$libraries/FTD2XX.dll" "$libraries/FTChipID.dll" "$program_files/"
cli_run journal-where protokoll --json
[ "$rc" = 0 ] || fail "protokoll --json ended with $rc: $(cat "$work/journal-where.err")"
journal_folder="$(winepath -u "$(check journal-folder "$work/journal-where.json")")"
case "$journal_folder" in
    "$program_files"*) fail "the journal lies in the program's folder: $journal_folder" ;;
esac
journal="$journal_folder/pelvaro-protokoll.jsonl"
cp "$bench" "$work/bench.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH
pelvaro_serve_bench "$devsim" "$work/bench.json" "$work/bench.json" "$work"
cli_run liste liste --json
[ "$rc" = 0 ] || fail "liste ended with $rc: $(cat "$work/liste.err")"
check listed "$work/liste.json" "$bench"
serial="$(check a-device "$bench")"
cli_run setzen setzen --serial "$serial" --json
pelvaro_stop_devsim "$work/transcript.jsonl"
[ "$rc" = 0 ] || fail "setzen --serial $serial ended with $rc: $(cat "$work/setzen.err")"
[ -s "$journal" ] || fail "setzen wrote no journal at $journal"
cp "$journal" "$work/journal-before-upgrade.jsonl"
cli_run journal-before protokoll --json
[ "$rc" = 0 ] || fail "protokoll after setzen ended with $rc: $(cat "$work/journal-before.err")"
# The line's database is named but not there: reported at once, never waited for.
cli_run status zentrale status --json
check status "$work/status.json" "$rc" "$station"

echo "== upgrade to a later version, without properties"
IFS=. read -r major minor build <<<"$version"
later="$major.$minor.$((build + 1))"
mkdir -p "$work/later"
cp "$work/shipped/Pelvaro/"* "$work/later/"
# The later version's console program is told apart by its bytes: data after a PE image's last
# section is never loaded, so it still runs.
printf 'Pelvaro %s (upgrade test)' "$later" >>"$work/later/pelvaro-cli.exe"
bash "$root/packaging/msi/build-msi.sh" "$work/later" "$later" "$(date +%s)" "$work/later.msi"
check tables "$work/later.msi" "$later" "$msi"
msiexec_run upgrade /i "$(winepath -w "$work/later.msi")"
[ "$rc" = 0 ] || fail "the upgrade ended with $rc: $(tail -n 20 "$work/upgrade.out")"
echo "upgrade: $seconds s"
check installed "$program_files" "$work/later" FTD2XX.dll FTChipID.dll
settings "$work/settings-upgraded.reg"
cmp -s "$work/settings.reg" "$work/settings-upgraded.reg" ||
    fail "the upgrade changed the settings: $(iconv -f UTF-16LE -t UTF-8 "$work/settings-upgraded.reg")"
cmp -s "$journal" "$work/journal-before-upgrade.jsonl" || fail "the upgrade changed the journal"
registered registered "$later"
cli_run status-upgraded zentrale status --json
check status "$work/status-upgraded.json" "$rc" "$station"
cli_run journal-upgraded protokoll --json
[ "$rc" = 0 ] || fail "protokoll after the upgrade ended with $rc"
check same-entries "$work/journal-before.json" "$work/journal-upgraded.json"

echo "== a downgrade is refused"
msiexec_run downgrade /i "$(winepath -w "$msi")"
[ "$rc" != 0 ] || fail "the earlier version installed over the later one"
check installed "$program_files" "$work/later" FTD2XX.dll FTChipID.dll

echo "== uninstall"
msiexec_run uninstall /x "$(winepath -w "$work/later.msi")"
[ "$rc" = 0 ] || fail "the uninstall ended with $rc: $(tail -n 20 "$work/uninstall.out")"
echo "uninstall: $seconds s"
# What the installer put there is gone; the libraries put there by hand are not its own.
left="$(cd "$program_files" 2>/dev/null && LC_ALL=C ls | tr '\n' ' ')"
[ "$left" = "FTChipID.dll FTD2XX.dll " ] || fail "left in $program_files after the uninstall: $left"
registered unregistered
cmp -s "$journal" "$work/journal-before-upgrade.jsonl" || fail "the uninstall changed the journal"
settings "$work/settings-uninstalled.reg"
cmp -s "$work/settings.reg" "$work/settings-uninstalled.reg" ||
    fail "the uninstall changed the settings, which stay for a reinstall"

status=0
echo "Installer end-to-end: silent install with the settings, upgrade keeping settings and journal, uninstall leaving the journal."
