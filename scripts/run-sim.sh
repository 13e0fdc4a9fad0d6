#!/usr/bin/env bash
# Runs the tool against the simulated library:
#   1. installs what is missing (scripts/setup.sh) and builds q470-sim and
#      pelix into build/ (no sanitizers);
#   2. starts q470-sim on a pseudo-terminal, linked as <run dir>/ttyQ470;
#   3. starts pelix with a profile of its own (XDG_CONFIG_HOME, XDG_STATE_HOME
#      and XDG_DATA_HOME point into the run dir, so the user's own settings,
#      traces and logs stay untouched) whose port is that link.
# Any arguments go to q470-sim (e.g. --scenario FILE). Closing the GUI stops
# the simulator. Without a display the GUI runs under xvfb-run (nothing to
# see, but the run still shows whether it connects).
# The run dir is kept and printed: it holds the profile, the trace files
# (state/pelix/*.TOVLOG) and the simulator's output (sim.log).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELIX_SANITIZE= >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target q470-sim pelix

run=$(mktemp -d "${TMPDIR:-/tmp}/pelix-sim.XXXXXX")
port="$run/ttyQ470"

build/bin/q470-sim --link "$port" "$@" >"$run/sim.log" 2>&1 &
sim=$!
stop_sim() {
  if kill -0 "$sim" 2>/dev/null; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
  [ -e "$port" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$port" ]; then
  echo "run-sim: q470-sim did not come up; its output:" >&2
  cat "$run/sim.log" >&2
  exit 1
fi

export XDG_CONFIG_HOME="$run/config"
export XDG_STATE_HOME="$run/state"
export XDG_DATA_HOME="$run/data"
# The profile's logs folder, where the logs-folder picker opens.
mkdir -p "$XDG_CONFIG_HOME/ZEL" "$XDG_DATA_HOME/pelix/logs"
# The profile in the form Qt keeps it: spaces in section and key names are %20.
printf '[Comm%%20Settings]\nPort=%s\n' "$port" >"$XDG_CONFIG_HOME/ZEL/Pelix v5 10.conf"

echo "run-sim: simulator on $port (pid $sim); run dir $run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-sim: no display; running the GUI under xvfb-run" >&2
  xvfb-run -a build/bin/pelix
else
  build/bin/pelix
fi
