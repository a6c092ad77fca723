#!/usr/bin/env bash
# Prints how fast Corvane joins and splits next to cat and GNU split, its peak memory for a small and a large input,
# and how fast its window comes up. Works on a tmpfs where there is one, so that the figures show the program rather
# than the disk.
set -euo pipefail

bench=$(realpath "${1:?usage: run-bench.sh PATH/TO/corvane-bench}")
startup=$(realpath "$(dirname "$0")/startup-bench.sh")
root=/dev/shm
[ -d "$root" ] && [ -w "$root" ] || root=${TMPDIR:-/tmp}
work=$(mktemp -d "$root/corvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

runs=3
# Best wall time of $runs runs, in milliseconds.
best_ms() {
    local best="" start end ms
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
# Peak resident memory in KiB.
peak_kib() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
rate() { # bytes, ms -> MB/s
    awk -v b="$1" -v ms="$2" 'BEGIN { printf "%.0f MB/s", (ms > 0 ? b / 1e6 / (ms / 1000) : 0) }'
}

echo "Preparing inputs in $root ..."
for i in $(seq -w 1 20); do head -c 50000000 /dev/urandom >"in$i.mp3"; done
head -c 1000000000 /dev/urandom >large.mp3
head -c 10000000 /dev/urandom >small.mp3
inputs=(in*.mp3)
join_bytes=$((20 * 50000000))

cat_ms=$(best_ms sh -c 'cat in*.mp3 >cat-out.mp3')
join_ms=$(best_ms "$bench" join joined.mp3 "${inputs[@]}")
join_portable_ms=$(best_ms "$bench" --portable join joined-portable.mp3 "${inputs[@]}")
cmp -s cat-out.mp3 joined.mp3 && cmp -s cat-out.mp3 joined-portable.mp3 || { echo "join differs from cat" >&2; exit 1; }
rm -f cat-out.mp3 joined-portable.mp3

# GNU split with the segment size Corvane uses for 1,000,000,000 bytes in 12: whole 1024-byte chunks just over
# round(L / 12) = 83,333,333 bytes.
segment=$(((83333333 / 1024 + 1) * 1024))
gnu_ms=$(best_ms split -b "$segment" -d -a 3 large.mp3 gnu-)
split_ms=$(best_ms "$bench" split large.mp3 12 corvane.mp3)
split_portable_ms=$(best_ms "$bench" --portable split large.mp3 12 portable.mp3)
for i in $(seq 1 12); do
    ours=$(printf 'corvane - s%03dof012.mp3' "$i")
    theirs=$(printf 'gnu-%03d' $((i - 1)))
    cmp -s "$ours" "$theirs" && cmp -s "$ours" "$(printf 'portable - s%03dof012.mp3' "$i")" ||
        { echo "segment $i differs from GNU split's piece" >&2; exit 1; }
done
rm -f gnu-* portable*

# Many small outputs: 10 MB in 100, where every output is synced before it takes its name. GNU split is timed alone
# and followed by a sync of its pieces, on the tmpfs and on the disk of the build folder, each time into new pieces
# and over the pieces of the run before.
small_runs=10
small_segment=$(((100000 / 1024 + 1) * 1024))
best_small_ms() { # new|replace, the prefix of the pieces, then the command
    local mode=$1 pieces=$2 best="" start end ms
    shift 2
    for _ in $(seq "$small_runs"); do
        if [ "$mode" = new ]; then rm -f "$pieces"*; fi
        sync
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        ms=$(((end - start) / 1000)) # microseconds, to keep the ratios exact
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
small_rows=()
disk_work=$(mktemp -d "$(dirname "$bench")/../corvane-bench-disk.XXXXXX")
trap 'rm -rf "$work" "$disk_work"' EXIT
for place in "$work" "$disk_work"; do
    [ "$place" = "$work" ] && where="$root" || where="build disk ($(df --output=fstype "$disk_work" | tail -n 1))"
    cp small.mp3 "$place/small-in.mp3"
    for mode in new replace; do
        gnu=$(cd "$place" && best_small_ms "$mode" gnu- split -b "$small_segment" -d -a 3 small-in.mp3 gnu-)
        gnu_sync=$(cd "$place" && best_small_ms "$mode" gnu- sh -c "split -b $small_segment -d -a 3 small-in.mp3 gnu- && sync gnu-*")
        ours=$(cd "$place" && best_small_ms "$mode" "c - " "$bench" split small-in.mp3 100 c.mp3)
        for i in $(seq 1 100); do
            cmp -s "$place/$(printf 'c - s%03dof100.mp3' "$i")" "$place/$(printf 'gnu-%03d' $((i - 1)))" ||
                { echo "small segment $i differs from GNU split's piece" >&2; exit 1; }
        done
        small_rows+=("$where|$mode|$gnu|$gnu_sync|$ours")
    done
    rm -f "$place"/gnu-* "$place/c - "* "$place/small-in.mp3"
done

# A stop asked for 300 ms into a split of a 4 GB input (sparse) in 4, as the window's Stop asks it: the time from the
# request to the end, the worst of $runs runs. The segments finished by then are synced and named first.
stop_rows=()
for place in "$work" "$disk_work"; do
    [ "$place" = "$work" ] && where="$root" || where="build disk ($(df --output=fstype "$disk_work" | tail -n 1))"
    truncate -s 4G "$place/sparse.mp3"
    worst=""
    kept=""
    for _ in $(seq "$runs"); do
        status=0
        out=$(cd "$place" && "$bench" --stop-after 300 split sparse.mp3 4 stop.mp3 2>&1) || status=$?
        [ "$status" -eq 3 ] || { echo "the split was not stopped (exit $status): $out" >&2; exit 1; }
        took=$(sed -n 's/^stopped \([0-9.]*\) s.*/\1/p' <<<"$out")
        kept=$(sed -n 's/.*Stopped after \([0-9]* of [0-9]*\) segments.*/\1/p' <<<"$out")
        if [ -z "$worst" ] || awk -v a="$took" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst=$took; fi
        rm -f "$place/stop - "*
    done
    stop_rows+=("$where|$worst|$kept")
    rm -f "$place/sparse.mp3"
done

mem_small_split=$(peak_kib "$bench" split small.mp3 12 small-seg.mp3)
mem_large_split=$(peak_kib "$bench" split large.mp3 12 large-seg.mp3)
mem_small_join=$(peak_kib "$bench" join small-joined.mp3 small.mp3)
mem_large_join=$(peak_kib "$bench" join large-joined.mp3 large.mp3)

printf '\n%-44s %10s %12s\n' "Task (best of $runs, on $root)" "time" "throughput"
printf '%-44s %7s ms %12s\n' "join 20 x 50 MB: cat" "$cat_ms" "$(rate $join_bytes "$cat_ms")"
printf '%-44s %7s ms %12s\n' "join 20 x 50 MB: corvane-bench" "$join_ms" "$(rate $join_bytes "$join_ms")"
printf '%-44s %7s ms %12s\n' "join 20 x 50 MB: corvane-bench --portable" "$join_portable_ms" \
    "$(rate $join_bytes "$join_portable_ms")"
printf '%-44s %7s ms %12s\n' "split 1 GB in 12: GNU split -b $segment" "$gnu_ms" "$(rate 1000000000 "$gnu_ms")"
printf '%-44s %7s ms %12s\n' "split 1 GB in 12: corvane-bench" "$split_ms" "$(rate 1000000000 "$split_ms")"
printf '%-44s %7s ms %12s\n' "split 1 GB in 12: corvane-bench --portable" "$split_portable_ms" \
    "$(rate 1000000000 "$split_portable_ms")"
printf '\n%-36s %8s %9s %10s %9s %9s %11s\n' "split 10 MB in 100 (best of $small_runs)" "pieces" "split" \
    "split+sync" "corvane" "/ split" "/ split+sync"
for row in "${small_rows[@]}"; do
    IFS='|' read -r where mode gnu gnu_sync ours <<<"$row"
    awk -v w="$where" -v m="$mode" -v g="$gnu" -v s="$gnu_sync" -v o="$ours" 'BEGIN {
        printf "%-36s %8s %6.1f ms %7.1f ms %6.1f ms %8.2fx %10.2fx\n", w, m, g / 1000, s / 1000, o / 1000, o / g, o / s }'
done
echo "Goal: corvane at most 1.20x split+sync on the build disk; every piece is synced before it takes its name."
printf '\n%-44s %10s %16s\n' "stop 300 ms into a split of 4 GB in 4" "to the end" "segments kept"
for row in "${stop_rows[@]}"; do
    IFS='|' read -r where worst kept <<<"$row"
    printf '%-44s %8s s %16s\n' "$where" "$worst" "$kept"
done
echo "Goal: at most 0.5 s from the request to the end (the worst of $runs runs)."
printf '\n%-44s %10s %10s\n' "Peak memory (KiB)" "10 MB" "1 GB"
printf '%-44s %10s %10s\n' "split in 12" "$mem_small_split" "$mem_large_split"
printf '%-44s %10s %10s\n' "join of one file" "$mem_small_join" "$mem_large_join"
echo "Outputs are byte-identical to cat's and GNU split's."

build=$(dirname "$(dirname "$bench")")
if [ -n "${DISPLAY:-}" ]; then
    "$startup" "$build"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$startup" "$build"
fi
