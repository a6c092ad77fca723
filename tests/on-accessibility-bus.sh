#!/usr/bin/env bash
# Runs a test on a virtual display with a session bus and the accessibility bus on it, as a screen reader sees the
# program. Qt starts talking to the accessibility bus only once that bus is up, so it is started first. Each run has
# a runtime folder of its own, where the accessibility bus puts its socket, so that runs side by side do not meet.
set -euo pipefail
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    exec xvfb-run -a "$@"
' on-accessibility-bus "$@"
