#!/usr/bin/env bash
# Runs every test executable of a Windows build under Wine, in a fresh Wine prefix, with the window tests on Qt's
# "windows" platform plugin over a headless X server and window manager of their own. Prints each suite's totals;
# fails if any suite fails.
#   test.sh [BUILD_DIR]        KEEP_WINE_LOGS=1 keeps the logs and the Wine prefix
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-windows}" && pwd)
qt=$("$here/build-qt.sh")

# Every test suite of the build, run directly: CTest itself cannot start Windows executables. The variants that
# CTest runs on Linux at other scale factors or on an accessibility bus run the same executables again.
mapfile -t suites <"$build/tests/suites.txt"
[ ${#suites[@]} -gt 0 ] || { echo "windows-test: no test suites in $build" >&2; exit 1; }
for exe in "${suites[@]}"; do
    [ -f "$exe" ] || { echo "windows-test: $exe is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    [ -z "$wm_pid" ] || { kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null || true; }
    [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }
    if [ -n "${KEEP_WINE_LOGS:-}" ]; then echo "logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display_number
# A window manager, so that Wine's windows become active at once instead of after a wait.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done
[ -e "$work/wm-ready" ] || { cat "$work/openbox.log" >&2; exit 1; }

# Quiet and unattended: no debug output, no offer to install Mono or Gecko, no dialogs.
export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "== $(wine --version) in a fresh prefix on display $DISPLAY"
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
wineserver -w

# Qt's DLLs and plugins from the cached Qt, the compiler's runtime from the compiler.
runtime_dirs=("$qt/bin")
for dll in libstdc++-6.dll libwinpthread-1.dll; do
    runtime_dirs+=("$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
done
WINEPATH=$(for d in "${runtime_dirs[@]}"; do winepath -w "$d"; done | paste -sd ';')
export WINEPATH
QT_PLUGIN_PATH=$(winepath -w "$qt/plugins")
export QT_PLUGIN_PATH

failed=()
for exe in "${suites[@]}"; do
    name=$(basename "$exe" .exe)
    log=$work/$name.log
    status=0
    # QtTest writes its log to a file itself: under Wine, its output to a standard output redirected to a file is lost.
    (cd "$(dirname "$exe")" && QT_QPA_PLATFORM=windows wine "$exe" -o "$(winepath -w "$log"),txt" \
        >"$work/$name.out" 2>&1) || status=$?
    totals=$(grep -a '^Totals:' "$log" | tail -n1 | tr -d '\r' || true)
    printf '%-16s %s\n' "$name" "${totals:-no totals (exit status $status)}"
    if [ "$status" -ne 0 ] || [ -z "$totals" ]; then
        failed+=("$name")
        grep -a -A1 -E '^(FAIL!|XPASS|QFATAL)' "$log" | tr -d '\r' | sed 's/^/    /' ||
            tail -n 20 "$work/$name.out"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "windows-test: failed under Wine: ${failed[*]}" >&2
    exit 1
fi
echo "windows-test: all ${#suites[@]} suites passed under Wine"
