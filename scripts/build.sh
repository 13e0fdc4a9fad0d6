#!/usr/bin/env bash
# Builds every program into build/bin without sanitizers: pelix (the GUI),
# pelix-debctrl, pelix-format and q470-sim (the list is PELIX_PROGRAMS in
# cmake/PelixPackage.cmake), after installing what is missing
# (scripts/setup.sh).
#   bash scripts/build.sh            the programs
#   bash scripts/build.sh --package  also the Debian package
#                                    build/pelix_<version>_amd64.deb
# BUILD_DIR (default build) and JOBS (default: every core) change where and
# how wide it builds.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

package=0
for arg in "$@"; do
  case "$arg" in
    --package) package=1 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELIX_SANITIZE= >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target programs
echo "build.sh: programs in $BUILD_DIR/bin:"
for p in "$BUILD_DIR"/bin/pelix "$BUILD_DIR"/bin/pelix-* "$BUILD_DIR"/bin/q470-sim; do
  [ -x "$p" ] && echo "  $p"
done

if [ "$package" = 1 ]; then
  (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
  ls "$BUILD_DIR"/pelix_*.deb
fi
