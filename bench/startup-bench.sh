#!/usr/bin/env bash
# Prints how long Corvane takes from its start until its window is mapped, side by side with a Qt window that holds
# only a label and a button. Needs an X display; run-bench.sh gives it a virtual one when there is none.
set -euo pipefail
build=$(realpath "${1:?usage: startup-bench.sh BUILD_DIR}")
timer=$build/bench/map-timer
reference=$build/bench/reference-window
corvane=$build/app/corvane
runs=15
goal=1.30
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

# The two run in turns, so that whatever else the machine does falls on both alike.
reference_ms=()
corvane_ms=()
"$timer" "$reference" >/dev/null # the first start of all pays for loading Qt from the disk
for _ in $(seq "$runs"); do
    reference_ms+=("$("$timer" "$reference")")
    corvane_ms+=("$("$timer" "$corvane")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
reference_median=$(median "${reference_ms[@]}")
corvane_median=$(median "${corvane_ms[@]}")
ratio=$(awk -v c="$corvane_median" -v r="$reference_median" 'BEGIN { printf "%.2f", c / r }')
verdict=$(awk -v x="$ratio" -v g="$goal" 'BEGIN { print (x <= g ? "within" : "OVER") }')

printf '\n%-44s %10s\n' "Start-up to a mapped window (median of $runs)" "time"
printf '%-44s %7s ms\n' "Qt window with a label and a button" "$reference_median"
printf '%-44s %7s ms\n' "Corvane" "$corvane_median"
printf '%-44s %9sx  %s the goal of %sx\n' "Corvane against the Qt window" "$ratio" "$verdict" "$goal"
