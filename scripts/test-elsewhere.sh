#!/usr/bin/env bash
# Runs an already built suite where faults hide on an ordinary machine:
#   test-elsewhere.sh tmpfs [BUILD]    every test with TMPDIR on a tmpfs of its own
#   test-elsewhere.sh account [BUILD]  the engine and platform tests as the
#                                      account `nobody`, from a copy it can reach
# BUILD defaults to build-release. Both need root (a mount, another account);
# without it they say so and succeed, as the suite's root-only tests skip.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
build=${2:-build-release}
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -ne 0 ]; then
  echo "test-elsewhere.sh $mode: needs root, skipped"
  exit 0
fi
case "$mode" in
  tmpfs)
    temp=$(mktemp -d)
    mount -t tmpfs -o mode=1777 dw-suite-tmp "$temp"
    trap 'umount -l "$temp"; rmdir "$temp"' EXIT
    # shellcheck disable=SC2086
    TMPDIR=$temp ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 ${CTEST_ARGS:-}
    ;;
  account)
    temp=$(mktemp -d)
    trap 'rm -rf "$temp"' EXIT
    chmod 755 "$temp"
    mkdir "$temp/home"
    chown nobody "$temp/home"
    failed=0
    for test in dw_settings_tests dw_results_tests dw_operations_tests dw_search_tests \
      dw_space_tests dw_platform_tests dw_tools_tests; do
      [ -x "$build/tests/$test" ] || continue
      cp "$build/tests/$test" "$temp/"
      echo "=== $test as nobody"
      if ! setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env HOME="$temp/home" TMPDIR="$temp/home" XDG_CACHE_HOME="$temp/home/.cache" \
        "$temp/$test" --gtest_brief=1; then
        failed=1
      fi
    done
    exit $failed
    ;;
  *)
    echo "usage: $0 tmpfs|account [BUILD]" >&2
    exit 2
    ;;
esac
