#!/usr/bin/env bash
# Checks a built Debian package (bash tests/package/check-deb.sh DEB): its
# name, version and architecture; the programs, each answering --version with
# the package's version; the definition files, the desktop entry and icon,
# the AppStream metadata, a man page for every program, the copyright file
# and the changelog; a dependency for every shared library a program needs
# (the package that holds the library on this machine must be in Depends);
# that the installed pelix-format formats a log with the installed
# definition files; and pelix-cli's bash completion (check-completion.sh).
# Where they are installed (scripts/setup.sh installs them), lintian must
# report no error or warning, the desktop entry must pass
# desktop-file-validate and the metadata appstreamcli's pedantic validation.
# Exits 77 (skipped) when dpkg-deb is not there.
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
for f in usr/bin/pelix usr/bin/pelix-debctrl usr/bin/pelix-format usr/bin/pelix-cli usr/bin/q470-sim \
         usr/share/applications/pelix.desktop usr/share/icons/hicolor/scalable/apps/pelix.svg \
         usr/share/pelix/defs/system.h usr/share/pelix/defs/eventlog.h usr/share/pelix/defs/structure.h \
         usr/share/pelix/defs/hecq.h usr/share/pelix/defs/srcmsg.h usr/share/pelix/defs/eventtable.txt \
         usr/share/metainfo/org.example.pelix.metainfo.xml usr/share/bash-completion/completions/pelix-cli \
         usr/share/doc/pelix/copyright usr/share/doc/pelix/changelog.gz; do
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
  out=$("$p" --version 2>&1) || fail "$prog --version failed: $out"
  [ "$out" = "$prog $version" ] || fail "$prog --version printed '$out', not '$prog $version'"
done

# The changelog's latest entry is this version; the copyright file is in the
# machine-readable form.
changelog="$root/fs/usr/share/doc/pelix/changelog.gz"
if [ -f "$changelog" ]; then
  top=$(gzip -dc "$changelog" | awk 'NR == 1')
  [[ $top == "pelix ($version) "* ]] || fail "the changelog's latest entry is '$top', not for $version"
fi
copyright="$root/fs/usr/share/doc/pelix/copyright"
if [ -f "$copyright" ]; then
  awk 'NR == 1' "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable form"
fi
desktop="$root/fs/usr/share/applications/pelix.desktop"
if [ -f "$desktop" ]; then
  grep -qx 'Exec=pelix' "$desktop" || fail "desktop entry does not run pelix"
  grep -qx 'Icon=pelix' "$desktop" || fail "desktop entry has not the pelix icon"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
  else
    echo "check-deb: no desktop-file-validate, desktop entry not validated"
  fi
fi

# The AppStream metadata: this release, every program, the desktop entry.
metainfo="$root/fs/usr/share/metainfo/org.example.pelix.metainfo.xml"
if [ -f "$metainfo" ]; then
  grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "the metadata names not release $version"
  grep -q '<launchable type="desktop-id">pelix.desktop</launchable>' "$metainfo" || fail "the metadata launches not pelix.desktop"
  for p in "$root"/fs/usr/bin/*; do
    grep -q "<binary>$(basename "$p")</binary>" "$metainfo" || fail "the metadata does not provide $(basename "$p")"
  done
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$metainfo" >"$root/appstream.log" 2>&1 ||
      fail "the AppStream metadata does not validate: $(cat "$root/appstream.log")"
  else
    echo "check-deb: no appstreamcli, AppStream metadata not validated"
  fi
fi

# pelix-cli's completion, installed, with the installed pelix-cli.
if [ -f "$root/fs/usr/share/bash-completion/completions/pelix-cli" ]; then
  bash "$(dirname "$0")/check-completion.sh" "$root/fs/usr/share/bash-completion/completions/pelix-cli" \
    "$root/fs/usr/bin/pelix-cli" || fail "the installed bash completion"
fi

# Debian's own checker: no error, no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$root/lintian.log" 2>&1 || fail "lintian: $(cat "$root/lintian.log")"
else
  echo "check-deb: no lintian, the package is not checked by it"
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
# pelix-cli formats the same way, and documents its exit statuses.
if out=$("$root/fs/usr/bin/pelix-cli" format --system "$defs/system.h" --hec "$defs/hecq.h" \
           --event-table "$defs/eventtable.txt" 1 "$root/errorlog.bin" "$root/errorlog-cli.txt"); then
  [ "$out" = "$root/errorlog-cli.txt" ] || fail "pelix-cli format printed '$out'"
  cmp -s "$root/errorlog.txt" "$root/errorlog-cli.txt" || fail "pelix-cli format and pelix-format disagree"
else
  fail "the installed pelix-cli format failed"
fi
"$root/fs/usr/bin/pelix-cli" --help | grep "^Exit status:" >/dev/null || fail "pelix-cli --help lists no exit statuses"

if [ "$failures" -gt 0 ]; then
  echo "check-deb: $failures failure(s) in $deb" >&2
  exit 1
fi
echo "check-deb: $deb: programs, versions, definitions, desktop entry, icon, metadata, man pages, completion," \
  "copyright, changelog and dependencies are in order$(command -v lintian >/dev/null && echo '; lintian is content')"
