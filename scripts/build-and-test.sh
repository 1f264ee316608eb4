#!/usr/bin/env bash
# Builds Diskwright and runs its tests, headless.
#   build-and-test.sh          Debug with AddressSanitizer and UndefinedBehaviorSanitizer, every test
#   build-and-test.sh release  Release (as packaged), every test
#   build-and-test.sh tsan     ThreadSanitizer: the engine, platform and CLI tests (no GUI)
# BUILD_DIR overrides the build folder; CTEST_ARGS adds ctest options
# (for example CTEST_ARGS="--repeat until-fail:3").
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-asan}
export QT_QPA_PLATFORM=offscreen
case "$mode" in
  asan)
    build=${BUILD_DIR:-build-test}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDW_SANITIZE=ON -DDW_WERROR=ON
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  release)
    build=${BUILD_DIR:-build-release}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDW_WERROR=ON -DDW_BUILD_BENCH=OFF
    ;;
  tsan)
    build=${BUILD_DIR:-build-tsan}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDW_TSAN=ON -DDW_WERROR=ON \
      -DDW_BUILD_GUI=OFF -DDW_BUILD_BENCH=OFF
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4"
    ;;
  *)
    echo "usage: $0 [asan|release|tsan]" >&2
    exit 2
    ;;
esac
cmake --build "$build" -j"$(nproc)"
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 ${CTEST_ARGS:-}
