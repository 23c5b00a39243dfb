#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS (default 60),
# starting from its seed corpus. Fails when any target crashes, leaks, trips a sanitizer
# or one of its own checks, or hangs on an input; the input that did it is kept in
# build-fuzz/findings/. New inputs the fuzzer finds interesting stay in
# build-fuzz/corpus/<target>/ for the next run.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. bash scripts/fuzz.sh 60 package
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
case "$seconds" in ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;; esac

bash scripts/install-deps.sh clang libclang-rt-14-dev
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSLABKIT_FUZZ=ON -DSLABKIT_SANITIZE=address,undefined \
  -DSLABKIT_BUILD_GUI=OFF -DSLABKIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target slabkit_fuzz_targets -j"$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for program in "$build"/bin/fuzz/*_fuzz; do targets+=("$(basename "$program" _fuzz)"); done
fi

mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SLABKIT_TRACE=
summary="$build/fuzz-summary.txt"
printf '%-20s %12s %10s %8s  %s\n' target executions exec/s cov result > "$summary"
failed=0
for name in "${targets[@]}"; do
  program="$build/bin/fuzz/${name}_fuzz"
  seeds="tests/fuzz/corpus/$name"
  [ -x "$program" ] && [ -d "$seeds" ] || { echo "no fuzz target or seeds named $name" >&2; exit 2; }
  corpus="$build/corpus/$name"
  scratch="$build/tmp/$name"
  log="$build/logs/$name.log"
  rm -rf "$scratch"
  mkdir -p "$corpus" "$scratch"
  echo "fuzzing $name for $seconds s"
  result=ok
  # Code that reads files keeps them in its own temporary folder.
  if ! TMPDIR="$PWD/$scratch" "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
    result="FAILED (see $log)"
    failed=1
    tail -n 40 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%-20s %12s %10s %8s  %s\n' "$name" "${runs:--}" "${rate:--}" "${cov:--}" "$result" >> "$summary"
  rm -rf "$scratch"
done
cat "$summary"
exit $failed
