#!/bin/sh
# Shows the tray icon in a real notification area and takes a screenshot of it:
# Xvfb, the trayer tray host and pxcsysui all run inside a network namespace of their own
# with only loopback, so the program's start-up broadcast reaches no real network.
# Usage (as root): tray_screenshot.sh BUILD_BIN_DIR OUTPUT.png [pxcsysui arguments...]
# With TRAY_MENU=1 the icon is right-clicked first, so the shot shows its pop-up menu.
set -eu
bin=$(cd "$1" && pwd)
out=$2
shift 2
ns=pxshot-$$
work=$(mktemp -d)
display=:$((90 + $$ % 9))

cleanup() {
    for pid in ${app:-} ${tray:-} ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

ip netns add "$ns"
ip netns exec "$ns" ip link set lo up
mkdir -p "$work/home" "$work/run" "$work/bin"
chmod 700 "$work/run"
cp "$bin"/pxcsysui "$bin"/*.so "$bin"/*.dat "$work/bin/"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" DISPLAY=$display QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="pellux.tray.debug=true"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

ip netns exec "$ns" Xvfb "$display" -screen 0 320x200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do ip netns exec "$ns" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
ip netns exec "$ns" trayer --edge top --align left --widthtype pixel --width 120 \
    --heighttype pixel --height 32 --iconspacing 4 --tint 0xd0d0d0 --transparent true \
    --alpha 0 >"$work/trayer.log" 2>&1 &
tray=$!
sleep 1
ip netns exec "$ns" "$work/bin/pxcsysui" "$@" >"$work/app.log" 2>&1 &
app=$!
sleep 3
if [ "${TRAY_MENU:-0}" = 1 ]; then
    ip netns exec "$ns" xdotool mousemove 14 16 click 3
    sleep 1
fi
ip netns exec "$ns" import -window root "$out"
cat "$work/app.log"
