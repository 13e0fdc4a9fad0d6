#!/usr/bin/env bash
# The whole test suite, as CI runs it on a clean clone:
#   1. install what is missing (scripts/setup.sh);
#   2. build everything with AddressSanitizer + UBSan and run every test;
#   3. build the threaded framework tests and the application tests with
#      ThreadSanitizer and run them;
#   4. build the libFuzzer harnesses with clang and run each for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp}

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

step "ASan + UBSan build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELIX_SANITIZE=address \
  -DPELIX_BENCH=ON >/dev/null
cmake --build build-asan -j "$JOBS"
step "tests (ASan + UBSan)"
ctest --test-dir build-asan -j "$JOBS" --output-on-failure --timeout 300

step "ThreadSanitizer build of the threaded framework tests and the application tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELIX_SANITIZE=thread \
  -DPELIX_GUI=ON -DPELIX_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target test_platform test_framework test_app
step "tests (TSan)"
ctest --test-dir build-tsan -j "$JOBS" --output-on-failure --timeout 300 -L 'platform|framework|app'

step "fuzz harnesses (clang, libFuzzer, ASan)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPELIX_SANITIZE=address -DPELIX_FUZZ=ON -DPELIX_GUI=OFF -DPELIX_TESTS=OFF -DPELIX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzzers
for f in build-fuzz/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$ROOT/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="$ROOT/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "--- $name (${FUZZ_SECONDS}s)"
  "$f" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$corpus" $seeds 2>&1 | tail -n 3
done

step "all tests passed"
