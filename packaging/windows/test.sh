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
# Wine takes a leading dot for the hidden attribute: the writer's own hiding shows only without that.
wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >"$work/reg.log" 2>&1 || { cat "$work/reg.log" >&2; exit 1; }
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
# Runs one suite, or the named tests of it, under the name given.
run_suite() {
    local exe=$1 name=$2
    shift 2
    local log=$work/$name.log status=0 totals
    # QtTest writes its log to a file itself: under Wine, its output to a standard output redirected to a file is lost.
    (cd "$(dirname "$exe")" && QT_QPA_PLATFORM=windows wine "$exe" "$@" -o "$(winepath -w "$log"),txt" \
        >"$work/$name.out" 2>&1) || status=$?
    # A suite that left no log at all never reached its first test: Wine, loaded by the other suites' runs, now and
    # then fails to start a program. Such a start is tried once more, and said; a suite that ran is never rerun.
    if [ ! -s "$log" ]; then
        echo "$name: left no log (exit status $status), started once more" >&2
        status=0
        (cd "$(dirname "$exe")" && QT_QPA_PLATFORM=windows wine "$exe" "$@" -o "$(winepath -w "$log"),txt" \
            >"$work/$name.out" 2>&1) || status=$?
    fi
    totals=$(grep -a '^Totals:' "$log" | tail -n1 | tr -d '\r' || true)
    printf '%-16s %s\n' "$name" "${totals:-no totals (exit status $status)}"
    if [ "$status" -ne 0 ] || [ -z "$totals" ]; then
        failed+=("$name")
        # Each failure with its indented lines: the values compared and the place in the test. Where the log has
        # none, the suite stopped before it could write one: its own output tells why.
        tr -d '\r' <"$log" | awk '/^(FAIL!|XPASS|QFATAL)/ { show = 1; print "    " $0; next }
            show && /^ / { print "    " $0; next } { show = 0 }' | grep . ||
            tail -n 20 "$work/$name.out"
    fi
}
for exe in "${suites[@]}"; do
    run_suite "$exe" "$(basename "$exe" .exe)"
done

# The layout again on denser screens, as Windows' display settings make them: Qt scales the window, and the fonts
# and the layout must keep their places whole.
for dpi in 144 192; do
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
    for exe in "${suites[@]}"; do
        case $(basename "$exe" .exe) in
        tst_windowlayout) run_suite "$exe" "layout_${dpi}dpi" textShowsWhole controlsStandWhereTheyWereDrawn ;;
        tst_windowsize) run_suite "$exe" "size_${dpi}dpi" layoutGrowsWithTheFont ;;
        esac
    done
done
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
wineserver -w

if [ ${#failed[@]} -gt 0 ]; then
    echo "windows-test: failed under Wine: ${failed[*]}" >&2
    exit 1
fi
echo "windows-test: all ${#suites[@]} suites passed under Wine"

fail() {
    echo "windows-test: $*" >&2
    exit 1
}

# The bench driver takes its arguments as the system holds them, in UTF-16: names that the ANSI code page cannot
# spell reach their files.
names=$work/names
mkdir -p "$names/STRAẞE"
printf 'first ' >"$names/Café.mp3"
printf 'second' >"$names/🎵 Ünïcødé.mp3"
bench=$build/bench/corvane-bench.exe
[ -f "$bench" ] || bench=$build/corvane-bench.exe
(cd "$names" && wine "$bench" join "Ausgabe ß.mp3" "Café.mp3" "🎵 Ünïcødé.mp3") >"$work/bench.out" 2>&1 ||
    { cat "$work/bench.out" >&2; fail "corvane-bench.exe did not join names beyond the ANSI code page"; }
[ "$(cat "$names/Ausgabe ß.mp3")" = "first second" ] || fail "corvane-bench.exe joined the wrong bytes"
(cd "$names" && wine "$bench" split "Ausgabe ß.mp3" 2 "STRAẞE\\Teil") >"$work/bench.out" 2>&1 ||
    { cat "$work/bench.out" >&2; fail "corvane-bench.exe did not split into the folder STRAẞE"; }
[ "$(cat "$names/STRAẞE/teil - s001of002.mp3" "$names/STRAẞE/teil - s002of002.mp3")" = "first second" ] ||
    fail "the segments in STRAẞE do not give back the input: $(ls "$names/STRAẞE")"
echo "corvane-bench    non-ASCII arguments and a split into STRAẞE: passed"

# The program's own options print and end before any window: no window station or display is asked for.
version=$( (cd "$names" && DISPLAY= timeout 60 wine "$build/Corvane.exe" --version) 2>"$work/version.err" | tr -d '\r') ||
    { cat "$work/version.err" >&2; fail "Corvane.exe --version did not end on its own with status 0"; }
[[ "$version" =~ ^Corvane\ [0-9.]+$ ]] || fail "Corvane.exe --version printed \"$version\""
echo "Corvane.exe      --version without a window: $version"

# The installer, silently, into a fresh prefix of its own; then the installed program, alone, without the build's
# Qt; then the silent uninstall, after which nothing of it is left.
setup=$(ls "$build"/corvane-*-windows-x64-setup.exe 2>/dev/null | head -n1)
[ -n "$setup" ] || fail "no installer in $build"
zip=${setup%-setup.exe}.zip
wineserver -k 2>/dev/null || true
# The test helper reads shortcuts; only it gets the build's runtime.
helper() { WINEPATH=$helper_path wine "$build/corvane-test-helper.exe" "$@" 2>/dev/null | tr -d '\r'; }
helper_path=$WINEPATH
unset WINEPATH QT_PLUGIN_PATH
export WINEPREFIX=$work/installprefix
wineboot -i >"$work/wineboot-install.log" 2>&1 || { cat "$work/wineboot-install.log" >&2; exit 1; }
wineserver -w
classes='HKLM\Software\Classes'
# Everything under .mp3, as reg lists it (or says that there is no such key).
mp3_keys() { wine reg query "$classes\.mp3" /s /reg:64 2>/dev/null | tr -d '\r' || true; }
# The same, without the one value the install adds and the key that holds it.
mp3_others() { grep -v -e '^$' -e '\\OpenWithProgids$' -e '^ *Corvane\.mp3 ' -e '^reg: ' <<<"$1" || true; }
# A player that opens .mp3 files already, as on any Windows: it stays the default, through install and uninstall.
wine reg add "$classes\.mp3" /ve /d Player.AssocFile.MP3 /reg:64 /f >/dev/null 2>&1
wine reg add "$classes\.mp3" /v "Content Type" /d audio/mpeg /reg:64 /f >/dev/null 2>&1
mp3_before=$(mp3_keys)
grep -q 'Player\.AssocFile\.MP3' <<<"$mp3_before" || fail "no player could be made the default for .mp3: $mp3_before"
wine "$setup" /S >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "the silent install failed"; }
wineserver -w
drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/Corvane"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvane.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'
expected=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
installed=$(cd "$folder" && find . -type f | sed 's|^\./||' | grep -vx Uninstall.exe | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "the installed files differ from the zip's: $(diff <(echo "$expected") <(echo "$installed"))"
[ -f "$folder/Uninstall.exe" ] || fail "no Uninstall.exe"
[ -f "$shortcut" ] || fail "no Start-menu entry"
entry=$(wine reg query "$key" /reg:64 2>/dev/null | tr -d '\r')
. "$build/corvane-identity.sh"
for value in "DisplayName *REG_SZ *$product" "DisplayVersion *REG_SZ *$version" "EstimatedSize *REG_DWORD *0x" \
    "Publisher *REG_SZ *Corvane developers" "UninstallString *REG_SZ" "QuietUninstallString *REG_SZ"; do
    grep -q "$value" <<<"$entry" || fail "the uninstall entry lacks $value: $entry"
done
echo "installer        silent install: files, Start-menu entry and uninstall entry ($(grep -o 'EstimatedSize.*' <<<"$entry" | tr -s ' ')): passed"

# The Start-menu entry starts Corvane in the profile folder of whoever starts it, never in the program's folder.
workdir=$(helper workdir "$(winepath -w "$shortcut")") || fail "the Start-menu entry cannot be read"
[ "$workdir" = "%USERPROFILE%" ] || fail "the Start-menu entry starts in \"$workdir\", not in %USERPROFILE%"
profile=$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
[ -d "$(winepath -u "$profile")" ] || fail "%USERPROFILE% is \"$profile\", which is no folder"
echo "installer        the Start-menu entry starts in %USERPROFILE% ($profile): passed"

# "Open with" for .mp3, the default player left as it was.
app=$(wine reg query "$classes\Applications\Corvane.exe" /s /reg:64 2>/dev/null | tr -d '\r')
progid=$(wine reg query "$classes\Corvane.mp3" /s /reg:64 2>/dev/null | tr -d '\r')
open_with=$(wine reg query "$classes\.mp3\OpenWithProgids" /reg:64 2>/dev/null | tr -d '\r')
command='"C:\Program Files\Corvane\Corvane.exe" "%1"'
grep -qF "$command" <<<"$app" || fail "Applications\\Corvane.exe does not open \"%1\" with Corvane.exe: $app"
grep -q '^ *\.mp3 *REG_SZ' <<<"$app" || fail "Applications\\Corvane.exe lists no .mp3 under SupportedTypes: $app"
grep -qF "$command" <<<"$progid" || fail "the Corvane.mp3 type does not open \"%1\" with Corvane.exe: $progid"
grep -q '^ *Corvane\.mp3 *REG_NONE' <<<"$open_with" ||
    fail ".mp3 lists no Corvane.mp3 under OpenWithProgids: $open_with"
[ "$(mp3_others "$(mp3_keys)")" = "$(mp3_others "$mp3_before")" ] ||
    fail "the install changed more of .mp3 than its Open with list: $(mp3_keys)"
echo "installer        Corvane under \"Open with\" for .mp3, the default player untouched: passed"

# In a subshell of its own, whose stderr takes the shell's note that the killed program was killed.
(wine "C:\\Program Files\\Corvane\\Corvane.exe" >"$work/installed-run.log" 2>&1 || true) 2>/dev/null &
run_pid=$!
shown=
for _ in $(seq 300); do
    # grep reads the whole tree: with -q it stops at the match, and xwininfo, writing on into a closed pipe, would
    # fail the pipeline under pipefail once the tree outgrows one buffer, as Wine's does.
    if xwininfo -root -tree 2>/dev/null | grep '"Corvane' >/dev/null; then shown=1; break; fi
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$shown" ] || { cat "$work/installed-run.log" >&2; fail "the installed Corvane.exe showed no window"; }
wineserver -k 2>/dev/null || true
wait "$run_pid" || true
echo "installer        the installed Corvane.exe shows its window: passed"

wine "C:\\Program Files\\Corvane\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "the silent uninstall failed"; }
wineserver -w
[ ! -e "$folder" ] || fail "the uninstall left $(cd "$folder" && find . | paste -sd ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu entry"
! wine reg query "$key" /reg:64 >/dev/null 2>&1 || fail "the uninstall left the uninstall entry"
for left in "Applications\\Corvane.exe" Corvane.mp3; do
    ! wine reg query "$classes\\$left" /reg:64 >/dev/null 2>&1 || fail "the uninstall left $left"
done
[ "$(mp3_keys)" = "$mp3_before" ] || fail "the uninstall left .mp3 other than it was: $(mp3_keys)"
echo "installer        silent uninstall leaves nothing: passed"
