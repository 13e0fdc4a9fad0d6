#!/usr/bin/env bash
# The whole test suite, as CI runs it on a clean clone:
#   1. install what is missing (scripts/setup.sh);
#   2. build everything with AddressSanitizer + UBSan and run every test;
#   3. build the platform, framework, command-layer and application tests
#      with ThreadSanitizer and run them;
#      (both sanitizer builds use clang, which compiles this code about a
#      third faster than GCC; the quick mode and the package build use the
#      default compiler);
#   4. build the libFuzzer harnesses with clang and run each for a short while
#      (FUZZ_SECONDS, default 20), one line per harness;
#   5. make the Debian package from the sanitizer build of step 2 and check
#      its contents and dependencies (when dpkg-deb is there); a third full
#      build would not fit CI's time. The package to ship comes from a plain
#      build: bash scripts/build.sh --package (or the quick mode below).
# bash scripts/test.sh --quick skips the sanitizer builds and fuzzing: it
# builds everything once without sanitizers (in build/, as scripts/build.sh
# does), runs every test there and checks the package.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh

# The compiler cache (when installed) hashes paths relative to the checkout,
# so a fresh clone in another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
# Debug builds would otherwise hash the build folder into every entry.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp}

started=$(date +%s)
step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

# The package from the build in $1, checked by its own test.
package_step() {
  local dir=$1
  if ! command -v dpkg-deb >/dev/null; then
    step "Debian package: skipped (no dpkg-deb)"
    return
  fi
  step "Debian package"
  rm -f "$dir"/pelix_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  bash tests/package/check-deb.sh "$dir"/pelix_*.deb
}

if [ "$quick" = 1 ]; then
  step "build without sanitizers (quick)"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELIX_SANITIZE= >/dev/null
  cmake --build build -j "$JOBS"
  step "tests"
  ctest --test-dir build -j "$JOBS" --output-on-failure --timeout 300
  package_step build
  step "all tests passed (quick: no sanitizers, no fuzzing) in $(( $(date +%s) - started )) s"
  exit 0
fi

step "ASan + UBSan build (clang)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELIX_SANITIZE=address \
  -DPELIX_BENCH=ON >/dev/null
cmake --build build-asan -j "$JOBS"
step "tests (ASan + UBSan)"
ctest --test-dir build-asan -j "$JOBS" --output-on-failure --timeout 300

step "ThreadSanitizer build (clang) of the platform, framework, command-layer and application tests"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELIX_SANITIZE=thread \
  -DPELIX_GUI=ON -DPELIX_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target test_platform test_framework test_commands test_app
step "tests (TSan)"
ctest --test-dir build-tsan -j "$JOBS" --output-on-failure --timeout 300 -L 'platform|framework|commands|app'

step "fuzz harnesses (clang, libFuzzer, ASan), ${FUZZ_SECONDS} s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPELIX_SANITIZE=address -DPELIX_FUZZ=ON -DPELIX_GUI=OFF -DPELIX_TESTS=OFF -DPELIX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzzers
mkdir -p build-fuzz/crashes
for f in build-fuzz/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$ROOT/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="$ROOT/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  # The harness's scratch files go to a folder of this run, removed after it
  # whatever happens; a crashing input is kept in build-fuzz/crashes.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelix-fuzz.XXXXXX")
  if (cd "$scratch" && TMPDIR="$scratch" "$ROOT/$f" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
        -artifact_prefix="$ROOT/build-fuzz/crashes/$name-" "$corpus" $seeds >"$scratch/log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$scratch/log" | tail -n 1)
    echo "$name: ran ${runs:-?} inputs in ${FUZZ_SECONDS} s, no crash"
    rm -rf "$scratch"
  else
    tail -n 40 "$scratch/log"
    rm -rf "$scratch"
    echo "$name: CRASHED; the input is in build-fuzz/crashes/" >&2
    exit 1
  fi
done

package_step build-asan

step "all tests passed in $(( $(date +%s) - started )) s"
