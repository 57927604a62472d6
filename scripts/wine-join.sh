# Sourced by a script that runs Windows programs: it joins the Wine session of its caller (the
# test command's, which has set WINEPREFIX) or, run alone, starts one of its own, which
# pelvaro_leave_wine ends again. Usage: source scripts/wine-join.sh <repository root>
pelvaro_own_wine=0
if [ -z "${WINEPREFIX:-}" ]; then
    source "$1/scripts/wine-env.sh" "$1"
    pelvaro_own_wine=1
fi

# Ends the Wine session only if this script started it.
pelvaro_leave_wine() {
    if [ "$pelvaro_own_wine" = 1 ]; then pelvaro_end_wine; fi
}
