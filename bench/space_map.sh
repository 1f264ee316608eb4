#!/usr/bin/env bash
# The space map's cost: makes (once) a tree of FILES small files, 40 to a
# folder, folders nested up to 6 deep, then runs dw_space_bench on it: the
# search walk with and without the space observer (runs taking turns), the
# map's memory per folder and the treemap layout time for 100 000 folders.
# Usage: bench/space_map.sh [TREE=/tmp/dwspace] [FILES=1000000] [RUNS=7]
# DW_SPACE_BENCH overrides the program (default build-release/bench/dw_space_bench;
# build it with `ninja -C build-release dw_space_bench`).
set -euo pipefail

tree=${1:-/tmp/dwspace}
files=${2:-1000000}
runs=${3:-7}
repo=$(cd "$(dirname "$0")/.." && pwd)
bench=$(cd "$repo" && realpath -m "${DW_SPACE_BENCH:-build-release/bench/dw_space_bench}")
if [[ ! -x $bench ]]; then
    echo "$bench is missing: ninja -C build-release dw_space_bench" >&2
    exit 2
fi

if [[ ! -f $tree.done-$files ]]; then
    rm -rf "$tree"
    python3 - "$tree" "$files" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
per_folder = 40
folders = []
for i in range((total + per_folder - 1) // per_folder):
    # Six levels of 8-way fan-out at most: d1/d2/.../folder
    parts, n = [], i
    for _ in range(6):
        parts.append("d%d" % (n % 8))
        n //= 8
        if n == 0:
            break
    folders.append(os.path.join(root, *parts, "f%d" % i))
written = 0
for folder in folders:
    os.makedirs(folder, exist_ok=True)
    for j in range(min(per_folder, total - written)):
        with open(os.path.join(folder, "file%d.bin" % j), "wb") as f:
            f.write(b"x" * (j * 97 % 3000))
        written += 1
PY
    touch "$tree.done-$files"
fi

echo "tree: $tree ($(find "$tree" -type f | wc -l) files, $(find "$tree" -type d | wc -l) folders)"
echo "load before: $(uptime)"
"$bench" "$tree" "$runs"
echo "load after:  $(uptime)"
echo "du -s -B1 -x for comparison: $(du -s -B1 -x "$tree" | cut -f1)"
