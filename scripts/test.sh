#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; fails when any test fails.
#
#   bash scripts/test.sh              the plain build in build/
#   bash scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, every
#                                     test, in build-asan/
#   bash scripts/test.sh --tsan       ThreadSanitizer, the core suites (no window program,
#                                     so no window tests), in build-tsan/
#
# SLABKIT_SANITIZE=address,undefined or SLABKIT_SANITIZE=thread in the environment picks
# the same builds. Extra arguments go to ctest (e.g. -R download).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=${SLABKIT_SANITIZE:-}
case "${1:-}" in
  --sanitize) sanitize=address,undefined; shift ;;
  --tsan) sanitize=thread; shift ;;
esac

bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
supp="$PWD/tests/sanitizers"
case "$sanitize" in
  "")
    bash scripts/build.sh
    exec ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600 "$@"
    ;;
  address,undefined)
    SLABKIT_BUILD_DIR=build-asan bash scripts/build.sh -DSLABKIT_SANITIZE=address,undefined
    # Reports name only foreign libraries in the suppression files (see their heads).
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=0"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    exec ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 900 "$@"
    ;;
  thread)
    SLABKIT_BUILD_DIR=build-tsan bash scripts/build.sh -DSLABKIT_SANITIZE=thread -DSLABKIT_BUILD_GUI=OFF
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    # The installation test lays out the window program, which this build leaves out.
    exec ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" --timeout 900 -E '^install_layout$' "$@"
    ;;
  *)
    echo "SLABKIT_SANITIZE must be address,undefined or thread" >&2
    exit 2
    ;;
esac
