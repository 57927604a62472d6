#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb on the first free display number, which the
# server picks itself, so two callers never race for one), ended after the command. For the Wine
# end-to-end tests that open windows in a Wine prefix of their own: they then never share a
# display's focus with the dialog tests of the test command's prefix. The command must end the
# Wine session it starts (the end-to-end scripts do so on their way out) before the display goes.
# Usage: scripts/own-display.sh <command> [<argument>...]
set -euo pipefail
scratch="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" </dev/null \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
end_display() {
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap end_display EXIT
# Xvfb writes the display's number and a line end once it accepts clients.
number=""
for _ in $(seq 1 600); do
    if [ "$(tail -c 1 "$scratch/display" | od -An -c | tr -d ' ')" = '\n' ]; then
        number="$(tr -d '\n' <"$scratch/display")"
        break
    fi
    if ! kill -0 "$xvfb" 2>/dev/null; then break; fi
    sleep 0.05
done
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    cat "$scratch/xvfb.log" >&2
    echo "own-display: Xvfb gave no display within 30 s" >&2
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
