#!/usr/bin/env bash
# Runs a test as a window of a Wayland desktop: a headless weston of its own, in a runtime folder of its own, so that
# runs side by side do not meet. The compositor asks windows to maximize and fill the screen as a desktop's would.
set -euo pipefail
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --width=1200 --height=900 --socket=wayland-test --idle-time=0 \
    --log="$XDG_RUNTIME_DIR/weston.log" &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$XDG_RUNTIME_DIR/weston.log" >&2; exit 1; }
    sleep 0.1
done
export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
"$@"
