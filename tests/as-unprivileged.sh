#!/bin/sh
# Runs a test suite as nobody, for a test run that is root's: permissions then count, as for the users who meet them.
# Exits 77, which CTest takes as a skip, where the run is not root's, setpriv (util-linux) is missing, or nobody
# cannot reach the suite.
set -eu
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "Running a suite as nobody needs root, setpriv and the user nobody"
    exit 77
fi
nobody="--reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
# shellcheck disable=SC2086 # the options are words
if ! setpriv $nobody -- test -x "$1"; then
    echo "nobody cannot run $1 (a folder on the way is closed to others)"
    exit 77
fi
# shellcheck disable=SC2086
HOME=/nonexistent exec setpriv $nobody -- "$@"
