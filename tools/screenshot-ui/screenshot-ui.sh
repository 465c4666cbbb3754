#!/bin/sh
# Takes a screenshot of the real device window under Xvfb, with three scanners in different
# states (Online, Scanning at 37 %, Paper Jam). Usage: screenshot-ui.sh [build dir] [out.png]
# [--sheet N]: with --sheet, the first scanner's property sheet open on page N (0..2).
# Xvfb listens on a local socket only; nothing goes onto the network.
set -eu
build=${1:-build}
out=${2:-screenshot-ui.png}
shift 2 2>/dev/null || shift $#
demo="$build/bin/ui_screenshot_demo"
[ -x "$demo" ] || { echo "build the ui_screenshot_demo target first" >&2; exit 1; }

number=${PELLUX_XVFB_DISPLAY:-97}
display=":$number"
work=$(mktemp -d)
xvfb_pid=""
demo_pid=""
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
tries=0
until [ -S "/tmp/.X11-unix/X$number" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$demo" "$@" >"$work/demo.log" 2>&1 &
demo_pid=$!
tries=0
until grep -q ready "$work/demo.log" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || { echo "the window did not come up" >&2; cat "$work/demo.log" >&2; exit 1; }
    kill -0 "$demo_pid" 2>/dev/null || { echo "the demo ended" >&2; cat "$work/demo.log" >&2; exit 1; }
    sleep 0.1
done

DISPLAY="$display" import -window root "$out"
echo "wrote $out"
