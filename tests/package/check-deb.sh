#!/usr/bin/env bash
# Checks a built Debian package (bash tests/package/check-deb.sh DEB): its
# name, version and architecture; the four programs, the definition files,
# the desktop entry and icon, a man page for every program; a dependency for
# every shared library a program needs (the package that holds the library
# on this machine must be in Depends); and that the installed pelix-format
# formats a log with the installed definition files. Exits 77 (skipped)
# when dpkg-deb is not there.
set -euo pipefail
deb=${1:?usage: check-deb.sh DEB}
command -v dpkg-deb >/dev/null || { echo "check-deb: no dpkg-deb, skipped"; exit 77; }

failures=0
fail() { echo "check-deb: FAIL: $*" >&2; failures=$((failures + 1)); }

root=$(mktemp -d "${TMPDIR:-/tmp}/pelix-deb.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/fs"

# Name, version, architecture: pelix_<version>_amd64.deb.
name=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$name" = pelix ] || fail "package name '$name'"
[ "$(basename "$deb")" = "${name}_${version}_${arch}.deb" ] || fail "file name $(basename "$deb") for $name $version $arch"

# Files.
for f in usr/bin/pelix usr/bin/pelix-debctrl usr/bin/pelix-format usr/bin/q470-sim \
         usr/share/applications/pelix.desktop usr/share/icons/hicolor/scalable/apps/pelix.svg \
         usr/share/pelix/defs/system.h usr/share/pelix/defs/eventlog.h usr/share/pelix/defs/structure.h \
         usr/share/pelix/defs/hecq.h usr/share/pelix/defs/srcmsg.h usr/share/pelix/defs/eventtable.txt; do
  [ -f "$root/fs/$f" ] || fail "missing /$f"
done
for p in "$root"/fs/usr/bin/*; do
  prog=$(basename "$p")
  [ -x "$p" ] || fail "/usr/bin/$prog is not executable"
  page="$root/fs/usr/share/man/man1/$prog.1.gz"
  if [ ! -f "$page" ]; then
    fail "no man page for $prog"
  elif ! gzip -dc "$page" | grep "^\.TH" >/dev/null; then
    fail "man page of $prog is not a man page"
  fi
done
desktop="$root/fs/usr/share/applications/pelix.desktop"
if [ -f "$desktop" ]; then
  grep -qx 'Exec=pelix' "$desktop" || fail "desktop entry does not run pelix"
  grep -qx 'Icon=pelix' "$desktop" || fail "desktop entry has not the pelix icon"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
  fi
fi

# Dependencies: the package holding each library a program needs, as this
# machine resolves it, must be a dependency.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends"
has_dependency() {  # a name among the dependencies (alternatives count)
  echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }' | grep -Fx "$1" >/dev/null
}
owner() {  # the package that holds a file, trying the merged /usr path too
  local path=$1 real
  real=$(readlink -f "$path")
  for candidate in "$path" "$real" "/usr$real" "${real#/usr}"; do
    # Every reader here takes all its input: a reader that stops early would
    # end the writer with SIGPIPE, which pipefail turns into a failure.
    if pkg=$(dpkg -S "$candidate" 2>/dev/null | awk -F: 'NR == 1 { print $1 }'); then
      [ -n "$pkg" ] && { echo "$pkg"; return 0; }
    fi
  done
  return 1
}
for p in "$root"/fs/usr/bin/*; do
  for lib in $(objdump -p "$p" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ && !found { print $NF; found = 1 }')
    [ -n "$path" ] || { fail "$(basename "$p") needs $lib, which this machine does not have"; continue; }
    pkg=$(owner "$path") || { fail "no package holds $path"; continue; }
    has_dependency "$pkg" || fail "$(basename "$p") needs $lib from $pkg, not in Depends: $depends"
  done
done
# The GUI also loads Qt's X11 platform plugin at run time.
plugin=$(ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so 2>/dev/null | awk 'NR == 1' || true)
if [ -n "$plugin" ]; then
  pkg=$(owner "$plugin") && { has_dependency "$pkg" || fail "the Qt X11 plugin's package $pkg is not in Depends"; }
fi

# The installed formatter with the installed definition files: one error-log
# entry of the motion task (0x03) with HEC/HECQ 0x4001.
defs="$root/fs/usr/share/pelix/defs"
printf '\x60\x44\x00\x00\xa5\x00\x00\x04\x01\x01\x00\x00\x00\x40\x44\x00\x31\x00\x00\x40\x01\x01\x11\x11\x00\x03\x00\x00\x01\x02\x00\x00' \
  >"$root/errorlog.bin"
if out=$("$root/fs/usr/bin/pelix-format" --system "$defs/system.h" --hec "$defs/hecq.h" \
           --event-table "$defs/eventtable.txt" 1 "$root/errorlog.bin" "$root/errorlog.txt"); then
  [ "$out" = "$root/errorlog.txt" ] || fail "pelix-format printed '$out'"
  grep -q "MOTION *X axis motion failed" "$root/errorlog.txt" || fail "formatted entry lacks its names: $(cat "$root/errorlog.txt")"
else
  fail "the installed pelix-format failed"
fi

if [ "$failures" -gt 0 ]; then
  echo "check-deb: $failures failure(s) in $deb" >&2
  exit 1
fi
echo "check-deb: $deb: programs, definitions, desktop entry, icon, man pages and dependencies are in order"
