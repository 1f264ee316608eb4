#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a
# while, starting from a copy of its seed corpus plus its saved crash inputs.
#
# Debian 12 packages needed beyond scripts/install-deps.sh (installed here
# when missing): clang (clang-14) libclang-rt-14-dev
#
# Environment:
#   BUILD_DIR      build folder (default build-fuzz, relative to the checkout)
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   targets to run (default: all, e.g. "session settings")
#   FUZZ_CRASH_DIR where crashing inputs are copied (default: a new folder
#                  under ${TMPDIR:-/tmp}, outside the checkout)
# Exits non-zero when a target crashed, leaked, timed out or ran out of memory.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

BUILD_DIR="${BUILD_DIR:-build-fuzz}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
FUZZ_TARGETS="${FUZZ_TARGETS:-session settings desktop_entry cli_options}"

missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" ||
  missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DDW_FUZZ=ON -DDW_BUILD_TESTS=OFF \
  -DDW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for name in $FUZZ_TARGETS; do targets+=("fuzz_$name"); done
ninja -C "$BUILD_DIR" "${targets[@]}"

# Nothing here draws, but Qt must never look for a display.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

WORK="$BUILD_DIR/fuzz-work"
# The targets rewrite a scratch file for every input: in memory that costs
# next to nothing, on a disk file system it can cost most of the run.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  SCRATCH="$(mktemp -d /dev/shm/diskwright-fuzz.XXXXXX)"
else
  mkdir -p "$WORK" && SCRATCH="$(mktemp -d "$WORK/scratch.XXXXXX")"
fi
trap 'rm -rf "$SCRATCH"' EXIT
failed=()
for name in $FUZZ_TARGETS; do
  dir="$WORK/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/regressions" "$dir/artifacts" "$SCRATCH/$name"
  # Copies: the fuzzer adds to its first folder, never to the checkout.
  cp -R "fuzz/corpus/$name/." "$dir/corpus/"
  [ -d "fuzz/regressions/$name" ] && cp -R "fuzz/regressions/$name/." "$dir/regressions/"
  echo "== fuzz_$name: ${FUZZ_SECONDS}s"
  status=0
  TMPDIR="$SCRATCH/$name" "$BUILD_DIR/fuzz/fuzz_$name" "$dir/corpus" "$dir/regressions" \
    -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/" >"$dir/fuzz.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    grep -E '^Done [0-9]+ runs' "$dir/fuzz.log" || tail -n 3 "$dir/fuzz.log"
    continue
  fi
  failed+=("$name")
  tail -n 60 "$dir/fuzz.log"
  echo "fuzz_$name failed with status $status (full log: $dir/fuzz.log)"
  if [ -z "${FUZZ_CRASH_DIR:-}" ]; then
    FUZZ_CRASH_DIR="$(mktemp -d "${TMPDIR:-/tmp}/diskwright-fuzz-crashes.XXXXXX")"
  fi
  mkdir -p "$FUZZ_CRASH_DIR/$name"
  for input in "$dir/artifacts"/*; do
    [ -f "$input" ] || continue
    cp "$input" "$FUZZ_CRASH_DIR/$name/"
    echo "Crashing input ($(stat -c %s "$input") bytes): $FUZZ_CRASH_DIR/$name/$(basename "$input")"
    echo "Base64: $(base64 -w0 "$input")"
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}; inputs in $FUZZ_CRASH_DIR"
  echo "Keep each one in fuzz/regressions/<target>/ once fixed."
  exit 1
fi
echo "All fuzz targets ran ${FUZZ_SECONDS}s without a crash."
