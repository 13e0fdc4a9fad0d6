#!/usr/bin/env bash
# Checks pelix-cli's bash completion (bash tests/package/check-completion.sh
# COMPLETION PELIX-CLI): sourced into bash (after bash-completion's own
# functions when they are installed, and without them), it completes the
# commands, options, node names, log types, speeds and files of a table of
# command lines; and every node name and log type it offers is one that
# PELIX-CLI accepts, so the lists cannot drift from the program.
set -euo pipefail
completion=${1:?usage: check-completion.sh COMPLETION PELIX-CLI}
cli=${2:?usage: check-completion.sh COMPLETION PELIX-CLI}
cli=$(readlink -f "$cli")

failures=0
fail() { echo "check-completion: FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelix-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/lib" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
touch "$work/logs.txt" "$work/library.bin"

# Completes each line read on standard input (the cursor at its end) in one
# bash whose "pelix-cli" is PELIX-CLI; prints per line the words completed,
# on one line.
complete_lines() {
  local with_library=$1
  mkdir -p "$work/bin" && ln -sf "$cli" "$work/bin/pelix-cli"
  PATH=$work/bin:$PATH WITH_LIBRARY=$with_library COMPLETION=$completion bash --norc --noprofile -c '
    set +e
    if [ "$WITH_LIBRARY" = 1 ]; then
      source /usr/share/bash-completion/bash_completion || exit 90
    fi
    source "$COMPLETION" || exit 91
    while IFS= read -r LINE; do
      read -r -a COMP_WORDS <<<"$LINE"
      [[ $LINE == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$LINE
      COMP_POINT=${#LINE}
      COMPREPLY=()
      _pelix_cli pelix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "${COMPREPLY[*]}"
    done'
}

# LINE | what the completions must be ("= a b": exactly these; "+ a b": these
# among them; "- a b": none of these).
cases=(
  "pelix-cli |= collect drive-dump format get-log identify nvram-backup nvram-header task version"
  "pelix-cli --js|= --json"
  "pelix-cli --port /dev/null --pipe /tmp/s --json i|= identify"
  "pelix-cli --|+ --port --speed --pipe --json --force --help --version"
  "pelix-cli --speed 1|= 115200 19200"
  "pelix-cli version AC|+ ACC1 ACC15|- MCP1 ACC0 ACC16"
  "pelix-cli --port /dev/null get-log M|+ MDA1 MCP1 MCP16 MCP31|- ACC1 MCP32"
  "pelix-cli get-log ACC1 err|= errordevlog errorlog"
  "pelix-cli get-log ACC1 mount|= mounthistory"
  "pelix-cli get-log ACC1 errorlog $work/lo|= $work/logs $work/logs.txt"
  "pelix-cli collect $work/l|= $work/lib $work/logs"
  "pelix-cli nvram-backup $work/li|+ $work/library.bin"
  "pelix-cli task 1|= 17 18 19"
  "pelix-cli identify |="
  "pelix-cli format --|+ --system --hec --event-table --can --version|- --json --port"
  "pelix-cli format 2|= 2 21 22 23 24 25 241"
  "pelix-cli format --system $work/lo|= $work/logs $work/logs.txt"
  "pelix-cli format --can $work/li|+ $work/library.bin"
)

modes=(0)
[ -r /usr/share/bash-completion/bash_completion ] && modes+=(1)
for mode in "${modes[@]}"; do
  mapfile -t results < <(for c in "${cases[@]}"; do echo "${c%%|*}"; done | complete_lines "$mode")
  [ "${#results[@]}" = "${#cases[@]}" ] || fail "bash stopped after ${#results[@]} of the lines (mode $mode)"
  for i in "${!cases[@]}"; do
    IFS='|' read -r line want extra <<<"${cases[i]}"
    got=${results[i]-}
    label="'$line' (bash-completion $([ "$mode" = 1 ] && echo loaded || echo absent))"
    for rule in "$want" "$extra"; do
      [ -n "$rule" ] || continue
      read -r -a words <<<"${rule:2}"
      read -r -a offers <<<"$got"
      case ${rule:0:1} in
        =|+) for w in "${words[@]}"; do
               [[ " $got " == *" $w "* ]] || fail "$label does not offer $w (offers '$got')"
             done
             [ "${rule:0:1}" = + ] || [ "${#offers[@]}" = "${#words[@]}" ] ||
               fail "$label offers '$got', not only '${rule:2}'" ;;
        -) for w in "${words[@]}"; do
             [[ " $got " != *" $w "* ]] || fail "$label offers $w"
           done ;;
      esac
    done
  done
done

# The log types offered, and the first and last node name of each family
# offered, are accepted: the command gets past its argument checks to the
# (missing) socket, exit status 3, where a name the program does not know is
# a usage error, exit status 2.
accepts() {
  local status=0
  HOME=$work XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime \
    "$cli" --pipe "$work/runtime/no-service" get-log "$1" "$2" "$work/log.bin" >/dev/null 2>&1 || status=$?
  [ "$status" = 3 ]
}
accepts ACC99 errorlog && fail "the probe accepts the unknown node ACC99"
accepts ACC1 nolog && fail "the probe accepts the unknown log type nolog"
mapfile -t offered < <(printf '%s\n' "pelix-cli get-log ACC1 " "pelix-cli version " | complete_lines 0)
types=${offered[0]-}
nodes=$(printf '%s\n' ${offered[1]-} | sed 's/^\([A-Z]*\)\([0-9]*\)$/\1 \2/' | sort -k1,1 -k2,2n |
  awk '$1 != last { if (last != "") print last high; print $1 $2; last = $1 } { high = $2 } END { print last high }')
[ "$(echo $types | wc -w)" -ge 10 ] || fail "only these log types are offered: $types"
[ "$(echo $nodes | wc -w)" -ge 8 ] || fail "only these node families are offered: ${offered[1]-}"
for t in $types; do
  accepts ACC1 "$t" || fail "pelix-cli does not accept the offered log type $t"
done
for n in $nodes; do
  accepts "$n" errorlog || fail "pelix-cli does not accept the offered node $n"
done

if [ "$failures" -gt 0 ]; then
  echo "check-completion: $failures failure(s)" >&2
  exit 1
fi
echo "check-completion: commands, options, nodes, log types and files complete as expected"
