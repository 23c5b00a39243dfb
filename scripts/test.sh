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
    build=build-asan
    SLABKIT_BUILD_DIR=$build bash scripts/build.sh -DSLABKIT_SANITIZE=address,undefined
    reports=$PWD/$build/sanitizer-reports
    # Every process writes its reports into one folder, so a report from a child program
    # whose exit status a test does not look at still fails the run.
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:log_path=$reports/asan"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:log_path=$reports/ubsan"
    ctest_args=(--test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900 "$@")
    ;;
  thread)
    build=build-tsan
    SLABKIT_BUILD_DIR=$build bash scripts/build.sh -DSLABKIT_SANITIZE=thread -DSLABKIT_BUILD_GUI=OFF
    reports=$PWD/$build/sanitizer-reports
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"
    # The installation test lays out the window program, which this build leaves out.
    ctest_args=(--test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900 -E '^install_layout$' "$@")
    ;;
  *)
    echo "SLABKIT_SANITIZE must be address,undefined or thread" >&2
    exit 2
    ;;
esac

rm -rf "$reports"
mkdir -p "$reports"
status=0
ctest "${ctest_args[@]}" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer reports (in $reports):" >&2
  cat "$reports"/* >&2
  status=1
fi
exit $status
