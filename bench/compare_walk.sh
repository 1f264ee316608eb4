#!/usr/bin/env bash
# Times the search walk alone (a size search no file can match: every folder
# listed, every file's status read, nothing read from a file) of two builds of
# diskwright-cli on one tree, the builds taking turns run by run, and checks
# that both walked the same files.
# Usage: DW_CLI_BEFORE=old/diskwright-cli bench/compare_walk.sh TREE [RUNS=9]
# DW_CLI overrides the newer binary (default build/src/cli/diskwright-cli).
# Prints, per build: median wall time, median user and system CPU time and the
# largest peak RSS (/usr/bin/time), and the ratio of the medians.
set -euo pipefail

if [[ $# -lt 1 || ! -d $1 || -z ${DW_CLI_BEFORE:-} ]]; then
    echo "usage: DW_CLI_BEFORE=BINARY $0 TREE [RUNS=9]" >&2
    exit 2
fi
tree=$(realpath "$1")
runs=${2:-9}
repo=$(cd "$(dirname "$0")/.." && pwd)
after=$(cd "$repo" && realpath -m "${DW_CLI:-build/src/cli/diskwright-cli}")
before=$(cd "$repo" && realpath -m "$DW_CLI_BEFORE")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.ini"

walk() {  # BINARY LABEL RUN
    /usr/bin/time -f '%e %U %S %M' -o "$work/$2.$3.time" \
        "$1" --size --larger 2000000000 --security low --format json --settings "$work/empty.ini" \
        "$tree/" > "$work/$2.out" 2> "$work/$2.err" || true
}

# One untimed run each warms the page cache for both.
walk "$before" before warm
walk "$after" after warm
for ((i = 1; i <= runs; i++)); do
    walk "$before" before "$i"
    walk "$after" after "$i"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
summary() {  # LABEL
    local files=("$work/$1".[0-9]*.time)
    local wall user sys rss
    wall=$(cat "${files[@]}" | awk '{ print $1 }' | median)
    user=$(cat "${files[@]}" | awk '{ print $2 }' | median)
    sys=$(cat "${files[@]}" | awk '{ print $3 }' | median)
    rss=$(cat "${files[@]}" | awk '{ print $4 }' | sort -n | tail -1)
    printf '%-7s wall %6.3f s   user %6.3f s   sys %6.3f s   peak RSS %7.1f MiB\n' \
        "$1" "$wall" "$user" "$sys" "$(echo "$rss / 1024" | bc -l)"
    echo "$wall" > "$work/$1.median"
}
echo "walk of $tree, $runs runs each, taking turns"
summary before
summary after
echo "after / before: $(echo "$(cat "$work/after.median") / $(cat "$work/before.median")" | bc -l | cut -c1-5)"
grep -h 'Всего проанализировано' "$work/before.err" "$work/after.err" 2>/dev/null | head -2 || true
