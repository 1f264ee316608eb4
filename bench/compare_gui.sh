#!/usr/bin/env bash
# Times the same duplicate search in diskwright-cli and through the desktop
# window (dw_gui_search_bench), taking turns run by run, and prints for each
# side the median wall and CPU time, the peak RSS and the ratio GUI / CLI.
# Usage: bench/compare_gui.sh [--xvfb] TREE [RUNS=5]
# The page cache is warmed first (every file read once). The cache of
# fingerprints is put in the same state on both sides, for each of the states
# in DW_STATES (default "full empty off"):
#   full   a cache folder of each side's own, filled by one untimed run first;
#   empty  a fresh, empty cache folder for every run (the run fills it);
#   off    --no-cache on the CLI, the cache box off in the window.
# The GUI's wall time runs from the click on OK to the statistics dialog, its
# CPU time over the same span; the CLI's are its whole run (/usr/bin/time).
# The whole GUI process's wall time (the window built, shown and closed) is
# printed too, for scale.
# The window needs a display: DISPLAY as it is, or --xvfb, which starts Xvfb
# and openbox on a free display for the runs and stops them afterwards.
# DW_BUILD names the build folder (default "build"); DW_CLI and DW_GUI_BENCH
# override the two binaries. DW_PRIORITY is the search's Priority in the
# window (default 2: nice 0, as the CLI runs; the program's default is 1).
set -euo pipefail

xvfb=0
if [[ ${1:-} == --xvfb ]]; then
    xvfb=1
    shift
fi
if [[ $# -lt 1 || ! -d $1 ]]; then
    echo "usage: $0 [--xvfb] TREE [RUNS=5]" >&2
    exit 2
fi
tree=$(realpath "$1")
runs=${2:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$repo" && realpath -m "${DW_BUILD:-build}")
cli=$(cd "$repo" && realpath -m "${DW_CLI:-$build/src/cli/diskwright-cli}")
gui=$(cd "$repo" && realpath -m "${DW_GUI_BENCH:-$build/bench/dw_gui_search_bench}")
priority=${DW_PRIORITY:-2}
for binary in "$cli" "$gui"; do
    if [[ ! -x $binary ]]; then
        echo "$binary is missing: build diskwright-cli and dw_gui_search_bench first" >&2
        exit 2
    fi
done

work=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
: > "$work/empty.ini"

if ((xvfb)); then
    display=
    for n in $(seq 20 60); do
        if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
            display=:$n
            break
        fi
    done
    [[ -n $display ]] || { echo "no free X display" >&2; exit 1; }
    Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp 2> "$work/xvfb.log" &
    started+=($!)
    for ((i = 0; i < 100; i++)); do
        [[ -e /tmp/.X11-unix/X${display#:} ]] && break
        sleep 0.1
    done
    [[ -e /tmp/.X11-unix/X${display#:} ]] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=$display
    if command -v openbox > /dev/null; then
        openbox > /dev/null 2>&1 &
        started+=($!)
        sleep 1
    fi
    unset QT_QPA_PLATFORM
    echo "display: Xvfb $DISPLAY${started[1]:+ with openbox}" >&2
elif [[ -z ${DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "no DISPLAY: use --xvfb, or QT_QPA_PLATFORM=offscreen for a try without a display" >&2
    exit 2
fi

echo "warming the page cache ($(du -sh "$tree" | cut -f1)) ..." >&2
find "$tree" -type f -print0 | xargs -0 cat > /dev/null

recording=1  # whether the window's own figures go to the run-by-run list
# One run of SIDE (cli or gui) in cache STATE; appends "wall cpu rss rows"
# to $work/SIDE.STATE.
run_once() {
    local side=$1 state=$2 cache cache_args=()
    case $state in
        full) cache=$work/cache.$side ;;
        empty) cache=$(mktemp -d -p "$work") ;;
        off) cache=$work/unused; cache_args=(--no-cache) ;;
    esac
    if [[ $side == cli ]]; then
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" env XDG_CACHE_HOME="$cache" "$cli" "${cache_args[@]}" \
            --duplicates --format fdupes --security low --settings "$work/empty.ini" "$tree/" \
            > "$work/cli.out" 2> "$work/cli.err" || {
            echo "diskwright-cli failed: $(tail -n 1 "$work/cli.err")" >&2
            exit 1
        }
        local rows
        rows=$(grep -c . "$work/cli.out" || true)
        awk -v r="$rows" '{ printf "%s %.3f %d %s %s\n", $1, $2 + $3, $4, r, $1 }' "$work/time" \
            >> "$work/$side.$state"
    else
        /usr/bin/time -f '%e' -o "$work/time" env XDG_CACHE_HOME="$cache" "$gui" "${cache_args[@]}" \
            --priority "$priority" "$tree/" > "$work/gui.out" 2> "$work/gui.err" || {
            echo "dw_gui_search_bench failed: $(grep -v '^QStandardPaths\|^This plugin' "$work/gui.err" | tail -n 1)" >&2
            exit 1
        }
        awk -v p="$(tail -n 1 "$work/time")" \
            '/^wall/ { w = $2 } /^cpu/ { c = $2 } /^peak rss/ { m = $3 * 1024 } /^rows/ { r = $2 }
             END { printf "%s %s %d %s %s\n", w, c, m, r, p }' "$work/gui.out" >> "$work/$side.$state"
        if ((recording)); then
            cat "$work/gui.out" >> "$work/gui.all"
        fi
    fi
}

median() {
    sort -n | awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
states=${DW_STATES:-full empty off}
for state in $states; do
    if [[ $state == full ]]; then
        echo "filling both caches (untimed)" >&2
        mkdir -p "$work/cache.cli" "$work/cache.gui"
        recording=0
        run_once cli full && run_once gui full
        recording=1
        : > "$work/cli.full"
        : > "$work/gui.full"
    fi
    for ((i = 1; i <= runs; i++)); do
        echo "cache $state, run $i/$runs" >&2
        run_once cli "$state"
        run_once gui "$state"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%-6s %-4s %8s %8s %9s %7s %10s\n' cache side "wall s" "cpu s" "RSS MiB" rows "process s"
for state in $states; do
    declare -A wall=() cpu=()
    for side in cli gui; do
        f=$work/$side.$state
        wall[$side]=$(cut -d' ' -f1 "$f" | median)
        cpu[$side]=$(cut -d' ' -f2 "$f" | median)
        rss=$(awk '$3 > m { m = $3 } END { printf "%.1f", m / 1024 }' "$f")
        rows=$(cut -d' ' -f4 "$f" | sort -u | tr '\n' ' ')
        process=$(cut -d' ' -f5 "$f" | median)
        printf '%-6s %-4s %8s %8s %9s %7s %10s\n' "$state" "$side" "${wall[$side]}" "${cpu[$side]}" "$rss" "$rows" \
            "$process"
    done
    awk -v gw="${wall[gui]}" -v cw="${wall[cli]}" -v gc="${cpu[gui]}" -v cc="${cpu[cli]}" -v s="$state" \
        'BEGIN { printf "%-6s GUI / CLI: wall %.2f, cpu %.2f\n", s, gw / cw, gc / cc }'
done
echo "medians of $runs runs; RSS: the largest peak; rows: the duplicates listed (all runs);"
echo "process: the whole process's wall time (the window's start and close included)"
echo "the window, run by run (insertions into the list, first rows, longest stall):"
grep -E '^(insertions|longest)' "$work/gui.all" | paste - - | sed 's/^/  /'
