#!/usr/bin/env bash
# Times diskwright-cli's duplicate search against jdupes, fdupes, rdfind and
# rmlint on one tree, then checks that our groups equal jdupes's.
# Usage: bench/compare_dupes.sh [--cold] [--busy] TREE [RUNS=5]
# Warm (default): every file is read once first, so all runs see a warm page
# cache. The tools take turns run by run; each one's median wall, user and
# system time, peak RSS and bytes read from the disk are printed. --cold: the
# page cache is dropped before every run (sync, then
# "echo 3 > /proc/sys/vm/drop_caches"); that needs root, and the mode says so
# and skips when it cannot write the file. --busy: one busy loop per core runs
# through all runs (started and stopped here), as on a machine with other work.
# "ours" keeps its cache of fingerprints and proofs in a folder of the run's
# own, empty at the start: its first run fills it, the later ones use it.
# "nocache" is the same search with --no-cache. The load average is printed
# before and after.
# DW_CLI overrides the CLI binary (default build/src/cli/diskwright-cli);
# DW_TOOLS the tools to run (default "ours nocache jdupes fdupes rdfind rmlint").
# DW_CLI_BEFORE names an older build of the CLI: it then runs as the tool
# "before" in the same turns, for before/after figures from one run.
set -euo pipefail

cold=0
busy=0
while [[ ${1:-} == --cold || ${1:-} == --busy ]]; do
    [[ $1 == --cold ]] && cold=1
    [[ $1 == --busy ]] && busy=1
    shift
done
if [[ $# -lt 1 || ! -d $1 ]]; then
    echo "usage: $0 [--cold] [--busy] TREE [RUNS=5]" >&2
    exit 2
fi
tree=$(realpath "$1")
runs=${2:-5}
bench=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$bench")
cli=$(cd "$repo" && realpath -m "${DW_CLI:-build/src/cli/diskwright-cli}")
before_cli=
[[ -n ${DW_CLI_BEFORE:-} ]] && before_cli=$(cd "$repo" && realpath -m "$DW_CLI_BEFORE")

work=$(mktemp -d)
loaders=()
stop_load() {
    for pid in "${loaders[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${loaders[@]}"; do wait "$pid" 2> /dev/null || true; done
    loaders=()
}
trap 'stop_load; rm -rf "$work"' EXIT
mkdir "$work/cache"
: > "$work/empty.ini"
# rmlint and rdfind like to leave files in the current folder; keep them here.
mkdir "$work/cwd" && cd "$work/cwd"

# Sets CMD (the command line) and RESULT (where its groups end up; stdout goes
# to $work/TOOL.stdout) for one tool.
set_cmd() {
    RESULT=$work/$1.stdout
    case $1 in
        # The same work on both sides: hard links and hidden files count
        # (jdupes -H -A leaves hidden ones out, as our walk does).
        ours)   CMD=(env XDG_CACHE_HOME="$work/cache" "$cli" --duplicates --format fdupes --security low
                     --settings "$work/empty.ini" "$tree/") ;;
        nocache) CMD=("$cli" --no-cache --duplicates --format fdupes --security low --settings "$work/empty.ini"
                      "$tree/") ;;
        before) CMD=("$before_cli" --duplicates --format fdupes --security low --settings "$work/empty.ini" "$tree/") ;;
        # -q: no progress; without -H hard links never match each other.
        jdupes) CMD=(jdupes -r -H -A -q "$tree") ;;
        fdupes) CMD=(fdupes -r -q "$tree") ;;
        rdfind) CMD=(rdfind -dryrun true -outputname "$work/rdfind.txt" "$tree")
                RESULT=rdfind:$work/rdfind.txt ;;
        # -T df: duplicate files only, none of rmlint's other lint types.
        rmlint) CMD=(rmlint -T df -o "fdupes:$work/rmlint.txt" "$tree")
                RESULT=$work/rmlint.txt ;;
    esac
}

drop_caches() {
    sync
    echo 3 > /proc/sys/vm/drop_caches
}

if ((cold)); then
    if ! (drop_caches) 2> /dev/null; then
        echo "cold-cache mode needs root: cannot write /proc/sys/vm/drop_caches; skipped" >&2
        exit 0
    fi
    echo "cold cache: the page cache is dropped before every run" >&2
else
    echo "warming the page cache ($(du -sh "$tree" | cut -f1)) ..." >&2
    find "$tree" -type f -print0 | xargs -0 cat > /dev/null
fi

declare -A result   # tool -> its groups, for group_compare.py
tools=()
declare -A status_of
for tool in ${before_cli:+before} ${DW_TOOLS:-ours nocache jdupes fdupes rdfind rmlint}; do
    set_cmd "$tool"
    if command -v "${CMD[0]}" > /dev/null; then
        tools+=("$tool")
        status_of[$tool]=0
        : > "$work/$tool.times"
    else
        printf '%-8s skipped: %s not found\n' "$tool" "${CMD[0]}"
    fi
done
if ((busy)); then
    for ((c = 0; c < $(nproc); c++)); do
        sh -c 'while :; do :; done' &
        loaders+=($!)
    done
    echo "busy: $(nproc) busy loops run beside every run" >&2
    sleep 2
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Runs take turns (each tool's first run, then each tool's second, ...), so
# that a change in the machine's load falls on every tool alike.
for ((i = 1; i <= runs; i++)); do
    for tool in "${tools[@]}"; do
        set_cmd "$tool"
        echo "$tool run $i/$runs" >&2
        ((cold)) && drop_caches
        /usr/bin/time -f '%e %M %U %S %I' -o "$work/time" "${CMD[@]}" > "$work/$tool.stdout" 2> "$work/$tool.stderr" ||
            status_of[$tool]=$?
        tail -n 1 "$work/time" >> "$work/$tool.times"
    done
done

stop_load
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The median of column $1 of a tool's times.
median_col() {
    cut -d' ' -f"$1" "$2" | sort -n |
        awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'
}
printf '%-8s %8s %7s %7s %8s %9s %8s %8s %8s\n' tool "median s" "user s" "sys s" "cpu s" "RSS MiB" \
    "read MiB" groups "groups*"
declare -A median_of cpu_of
for tool in "${tools[@]}"; do
    set_cmd "$tool"
    median=$(median_col 1 "$work/$tool.times")
    user=$(median_col 3 "$work/$tool.times")
    sys=$(median_col 4 "$work/$tool.times")
    cpu=$(awk '{ print $3 + $4 }' "$work/$tool.times" | sort -n |
          awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }')
    # File system input in 512-byte blocks (what the disk delivered, not the page cache).
    readmib=$(median_col 5 "$work/$tool.times" | awk '{ printf "%.1f", $1 * 512 / 1048576 }')
    rss=$(awk '$2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$work/$tool.times")
    read -r raw norm < <(python3 "$bench/group_compare.py" count "$RESULT")
    printf '%-8s %8s %7s %7s %8s %9s %8s %8s %8s' "$tool" "$median" "$user" "$sys" "$cpu" "$rss" "$readmib" \
        "$raw" "$norm"
    if ((status_of[$tool] != 0)); then
        printf '   (exit status %d) %s' "${status_of[$tool]}" "$(tail -n 1 "$work/$tool.stderr")"
    fi
    printf '\n'
    result[$tool]=$RESULT
    median_of[$tool]=$median
    cpu_of[$tool]=$cpu
    if [[ $tool == ours ]]; then
        echo "ours, run by run (the first fills the cache): $(cut -d' ' -f1,5 "$work/$tool.times" |
            awk '{ printf "%s s %.1f MiB; ", $1, $2 * 512 / 1048576 }')"
    fi
done
echo "groups: as printed by the tool; groups*: distinct inodes, empty files and hard links folded"
if [[ -n ${median_of[ours]:-} && -n ${median_of[jdupes]:-} ]]; then
    awk -v o="${median_of[ours]}" -v j="${median_of[jdupes]}" -v c=$cold -v b=$busy \
        'BEGIN { if (j > 0) printf "ours / jdupes (%s page cache%s, medians): %.2f\n", c ? "cold" : "warm", b ? ", busy" : "", o / j }'
    awk -v o="${cpu_of[ours]}" -v j="${cpu_of[jdupes]}" \
        'BEGIN { if (j > 0) printf "ours / jdupes (user + sys, medians): %.2f\n", o / j }'
fi
if [[ -n ${median_of[nocache]:-} && -n ${median_of[jdupes]:-} ]]; then
    awk -v o="${median_of[nocache]}" -v j="${median_of[jdupes]}" -v p="${cpu_of[nocache]}" -v q="${cpu_of[jdupes]}" \
        'BEGIN { if (j > 0 && q > 0) printf "nocache / jdupes (wall, cpu): %.2f %.2f\n", o / j, p / q }'
fi
if [[ -n ${median_of[before]:-} && -n ${median_of[jdupes]:-} ]]; then
    awk -v o="${median_of[before]}" -v j="${median_of[jdupes]}" \
        'BEGIN { if (j > 0) printf "before / jdupes (medians): %.2f\n", o / j }'
fi
echo

[[ -f $tree.groups ]] && result[generator]=$tree.groups

# Our groups against jdupes decide the exit status; the rest is for information.
base=ours
if [[ -z ${result[ours]:-} ]]; then
    echo "diskwright-cli did not run (DW_CLI=$cli); comparing jdupes with the others instead"
    base=jdupes
fi
[[ -n ${result[$base]:-} ]] || exit 1
rc=0
for other in before nocache jdupes fdupes rdfind rmlint generator; do
    [[ $other == "$base" || -z ${result[$other]:-} ]] && continue
    if [[ $base == ours && $other == jdupes ]]; then
        python3 "$bench/group_compare.py" compare "${result[ours]}" "${result[jdupes]}" ours jdupes || rc=1
    else
        python3 "$bench/group_compare.py" compare "${result[$base]}" "${result[$other]}" "$base" "$other" || true
    fi
done
exit $rc
