#!/usr/bin/env bash
# Saves PNG screenshots of the desktop program into the folder given as the argument: the main
# window with the activity of a real run, each page of the configuration dialog, both editors and
# the About box, drawn under a virtual X server (Xvfb). The activity is the log of the local
# sandbox, run first: its POP3 and SMTP servers on 127.0.0.1, velquorind moving the sample mail
# between them, stopped after its first download and delivery.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/project-version.sh
source "$root/scripts/project-version.sh"

usage() {
  cat <<USAGE
Usage: bash scripts/screenshots.sh OUTPUT-FOLDER

Runs the local sandbox once (as scripts/run.sh does without a configuration) until the gateway
has downloaded and delivered its sample mail, then saves the main window showing that run's
activity, each page of the configuration dialog, both editors and the About box as PNG files
in OUTPUT-FOLDER, drawn under Xvfb. The build folder is \$VQ_BUILD_DIR (default: build); it is
configured when missing.

Options:
  --help     show this text
  --version  show the version
USAGE
}

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --version) print_version screenshots.sh; exit 0 ;;
esac
if [ $# -ne 1 ]; then
  echo "Usage: bash scripts/screenshots.sh OUTPUT-FOLDER (see --help)" >&2
  exit 2
fi
out="$(mkdir -p "$1" && cd "$1" && pwd)"
build="${VQ_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target vq_ui_screens velquorind velquorin-sandbox -j2 >/dev/null

# The real run: in a session of its own, so that Ctrl-C (SIGINT) reaches the gateway and the
# servers as it does on a terminal; stopped once it has shown its first summary.
run="$(mktemp -d)"
sandbox_pid=""
finish() {
  if [ -n "$sandbox_pid" ]; then
    kill -INT -- "-$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
  fi
  rm -rf -- "$run"
}
trap finish EXIT
setsid "$build/sandbox/velquorin-sandbox" --folder "$run/sandbox" \
  --daemon "$build/apps/velquorind" >"$run/sandbox.out" 2>&1 </dev/null &
sandbox_pid=$!
for _ in $(seq 1 180); do
  grep -q "Press Ctrl-C to stop." "$run/sandbox.out" && break
  kill -0 "$sandbox_pid" 2>/dev/null || break
  sleep 1
done
if ! grep -q "Press Ctrl-C to stop." "$run/sandbox.out"; then
  echo "screenshots: the sandbox did not finish its first run; its output:" >&2
  cat "$run/sandbox.out" >&2
  exit 1
fi
kill -INT -- "-$sandbox_pid"
wait "$sandbox_pid" || true
sandbox_pid=""

# The tool chooses nothing from the environment but the display Xvfb provides.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/ui/vq_ui_screens" --activity "$run/sandbox/work/LOGS" "$out"
