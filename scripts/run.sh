#!/usr/bin/env bash
# Installs what VelquorinMail needs, builds it, and runs it. Run as root on Debian 12.
#
# With a configuration (VLQRIN.CFG) in the work folder it runs the gateway on it: the desktop
# program when a display is there, otherwise velquorind in the foreground. Without one it starts
# the local sandbox: private POP3 and SMTP servers on 127.0.0.1 with sample mail, and the gateway
# moving that mail between them. Ctrl-C stops everything it started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/project-version.sh
source scripts/project-version.sh
# shellcheck source=scripts/stage-progress.sh
source scripts/stage-progress.sh

usage() {
  cat <<EOF
Usage: bash scripts/run.sh [--workdir DIR] [--help]

Installs the Debian packages VelquorinMail needs to run (not the test tools: scripts/test.sh adds
them), builds it under build/, then:
  - when DIR (default: ./work) holds a configuration, VLQRIN.CFG, runs the gateway on it: the
    desktop program 'velquorin' when a display is available, otherwise 'velquorind --workdir DIR'
    in the foreground;
  - otherwise starts a local sandbox in ./.sandbox: a private Dovecot POP3 server and an SMTP
    receiver (smtp-sink) on 127.0.0.1 with three mailboxes of sample mail, and runs the gateway
    on them, showing every step; after the first download and upload it prints a summary and
    where the delivered messages, the spool folders and the logs are.
Ctrl-C stops the gateway first (as its Stop button does) and then the sandbox servers.

To use a real mailbox instead of the sandbox, give the work folder a configuration:
  - on a desktop: start the desktop program in the work folder,
      mkdir -p work && cd work && ../build/ui/velquorin
    without a configuration it opens its configuration dialog; what you save there is used;
  - without a desktop: write the configuration as TOML and import it:
      build/apps/velquorin-config --workdir work import office.toml
    (an example and every field are in the README section "Running on a server").
Then run 'bash scripts/run.sh' again: it finds VLQRIN.CFG and runs the gateway on it.

Each stage (installing packages, building, starting the servers) shows one line; what apt-get
and the compiler say is kept in .logs/install.log and .logs/build.log in the checkout, and the end
of the log is shown when a stage fails.

Options:
  --workdir DIR      the gateway's work folder (default: ./work in the checkout)
  --sandbox-dir DIR  the sandbox folder (default: ./.sandbox in the checkout)
  --build-dir DIR    the build folder (default: ./build in the checkout)
  --no-build         use the build folder as it is: no package installation, no build
  --help             show this text
  --version          show the version
EOF
}

workdir="$root/work"
sandbox="$root/.sandbox"
build="$root/build"
no_build=0
while [ $# -gt 0 ]; do
  case "$1" in
    --workdir) [ $# -ge 2 ] || { echo "run.sh: --workdir needs a folder" >&2; exit 2; }
      workdir="$2"; shift 2 ;;
    --sandbox-dir) [ $# -ge 2 ] || { echo "run.sh: --sandbox-dir needs a folder" >&2; exit 2; }
      sandbox="$2"; shift 2 ;;
    --build-dir) [ $# -ge 2 ] || { echo "run.sh: --build-dir needs a folder" >&2; exit 2; }
      build="$2"; shift 2 ;;
    --no-build) no_build=1; shift ;;
    -h|--help) usage; exit 0 ;;
    --version) print_version run.sh; exit 0 ;;
    *) echo "run.sh: unknown argument $1 (see bash scripts/run.sh --help)" >&2; exit 2 ;;
  esac
done

if [ "$no_build" -eq 0 ]; then
  logs="$root/.logs"
  mkdir -p "$logs"
  : >"$logs/install.log"
  : >"$logs/build.log"
  stage_run "Installing the packages VelquorinMail needs to run" "$logs/install.log" \
    bash scripts/install-deps.sh --run
  # The sandbox is built without the tests, which need the test tools; a build folder that
  # scripts/test.sh configured keeps its tests.
  configure=(-DVQ_BUILD_SANDBOX=ON)
  [ -f "$build/CMakeCache.txt" ] || configure+=(-DVQ_BUILD_TESTS=OFF)
  stage_run "Configuring the build in $build" "$logs/build.log" \
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}"
  # Only the programs this script runs; scripts/test.sh builds the rest.
  targets=(velquorind velquorin-config velquorin-sandbox)
  # Read whole: under pipefail, `grep -q` ending the pipe early would fail the build tool
  # (SIGPIPE) and leave the desktop program out at random.
  build_targets="$(cmake --build "$build" --target help 2>/dev/null || true)"
  if grep -q '^velquorin:' <<<"$build_targets"; then
    targets+=(velquorin)
  fi
  stage_build "Building ${targets[*]}" "$logs/build.log" \
    cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
fi

daemon="$build/apps/velquorind"
desktop="$build/ui/velquorin"
[ -x "$daemon" ] || { echo "run.sh: $daemon is missing; run without --no-build" >&2; exit 1; }

if [ -e "$workdir/VLQRIN.CFG" ]; then
  workdir="$(cd "$workdir" && pwd)"
  if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$desktop" ]; then
    stage_line "Starting the desktop program in $workdir"
    cd "$workdir"
    exec "$desktop"
  fi
  stage_line "Starting velquorind on $workdir (Ctrl-C stops it)"
  exec "$daemon" --workdir "$workdir"
fi

sandbox_program="$build/sandbox/velquorin-sandbox"
[ -x "$sandbox_program" ] || {
  echo "run.sh: $sandbox_program is missing (it is built with VQ_BUILD_SANDBOX=ON or with the tests)" >&2
  exit 1
}
stage_line "Starting the sandbox servers and the gateway (no configuration in $workdir;"
echo "  to run on a real mailbox instead, see: bash scripts/run.sh --help)"
exec "$sandbox_program" --folder "$sandbox" --daemon "$daemon"
