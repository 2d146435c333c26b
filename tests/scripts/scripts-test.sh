#!/usr/bin/env bash
# The scripts as a new user meets them: --help and --version of each, without installing or
# building anything; the split of the packages into what running needs and what testing adds;
# and run.sh's stages, each one line, with apt-get's and the compiler's output in .logs/ and the
# end of it shown on a failure. Package manager and build tools are stubs on PATH that record
# every call. Usage: scripts-test.sh PATH/TO/CHECKOUT
# The shell code written into the stubs expands when they run.
# shellcheck disable=SC2016
set -uo pipefail
checkout="$1"
# shellcheck source=/dev/null
source "$(dirname "${BASH_SOURCE[0]}")/check-lib.sh"

contains() { grep -qF -- "$2" <<<"$1"; }

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

# A copy of the scripts and the file that names the version: run.sh keeps its logs in the
# checkout it runs from, and a test leaves the real one alone.
root="$work/checkout"
mkdir -p "$root"
cp -r "$checkout/scripts" "$checkout/CMakeLists.txt" "$root/"
version="$(sed -n 's/^project(VelquorinMail VERSION \([0-9.]*\).*/\1/p' "$checkout/CMakeLists.txt")"

# Stubs: every call is recorded; dpkg-query says every package is installed, unless told not to.
stubs="$work/stubs"
calls="$work/calls"
mkdir -p "$stubs"
: >"$calls"
for tool in apt-get apt debconf-set-selections ninja npm xvfb-run clang-format; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$stubs/$tool"
done
cat >"$stubs/dpkg-query" <<STUB
#!/bin/sh
echo "dpkg-query \$*" >>"$calls"
[ -n "\${STUB_MISSING:-}" ] && exit 1
printf 'install ok installed'
STUB
# cmake: configures silently; builds with Ninja's status lines and some compiler chatter, then
# puts stand-ins of the programs into the build folder (or fails when STUB_BUILD_FAILS is set).
cat >"$stubs/cmake" <<'STUB'
#!/bin/bash
echo "cmake $*" >>"$STUB_CALLS"
[ "$1" = "--build" ] || { echo "-- Configuring done"; exit 0; }
build="$2"
# The list of targets is long: a reader that stops at the first match must not lose it.
case " $* " in *" --target help "*) echo "velquorin: phony"; printf "target%d: phony\n" $(seq 20000); exit 0 ;; esac
for i in 1 2 3 4; do
  echo "[$i/4] Building CXX object step$i.o"
  echo "note: compiler chatter $i"
  if [ "$i" = 3 ] && [ -n "${STUB_BUILD_FAILS:-}" ]; then
    echo "step3.cpp:1:1: error: boom"
    echo "ninja: build stopped: subcommand failed."
    exit 1
  fi
done
mkdir -p "$build/apps" "$build/sandbox"
printf '#!/bin/sh\necho "velquorind $*"\n' >"$build/apps/velquorind"
printf '#!/bin/sh\necho "sandbox $*"\n' >"$build/sandbox/velquorin-sandbox"
chmod +x "$build/apps/velquorind" "$build/sandbox/velquorin-sandbox"
STUB
chmod +x "$stubs"/*
export PATH="$stubs:$PATH" STUB_CALLS="$calls"

# --help and --version of every script that is run (not those that are sourced).
for script in "$root"/scripts/*.sh; do
  name="$(basename "$script")"
  head -n 3 "$script" | grep -q '^# shellcheck shell=bash' && continue
  help="$(cd "$work" && bash "$script" --help 2>&1)"
  check "$name --help exits 0" test $? -eq 0
  check "$name --help shows its usage" contains "$help" "Usage: "
  shown="$(cd "$work" && bash "$script" --version 2>&1)"
  check "$name --version names the project's version" test "$shown" = "$name $version"
done
check "--help and --version installed and built nothing" test ! -s "$calls"

# The packages: running needs the compiler, the libraries and the sandbox's servers; the tools
# of the tests and benchmarks come with --test, which also has everything running needs.
run_set="$(bash "$root/scripts/install-deps.sh" --run --list)"
test_set="$(bash "$root/scripts/install-deps.sh" --test --list)"
for package in cmake qt6-base-dev dovecot-pop3d postfix; do
  check "running needs $package" contains "$run_set" "$package"
done
for package in googletest fetchmail mpop prometheus clang xvfb python3-aiosmtpd; do
  check "running does without $package" test -z "$(grep -x -- "$package" <<<"$run_set")"
  check "testing installs $package" contains "$test_set" "$package"
done
check "testing installs what running needs" \
  test -z "$(comm -23 <(sort <<<"$run_set") <(sort <<<"$test_set"))"
check "the default set is the test set" \
  test "$(bash "$root/scripts/install-deps.sh" --list)" = "$test_set"

# run.sh: one line per stage, the percentage of the build on a terminal, the tools' output in
# the logs only.
: >"$calls"
mkdir -p "$work/empty"
terminal() {  # terminal COMMAND: runs it with a terminal as its output, as a user would
  script -qec "$1" /dev/null | tr -d '\r'
}
output="$(terminal "bash '$root/scripts/run.sh' --workdir '$work/empty' --build-dir '$work/build' --sandbox-dir '$work/sandbox'")"
status=$?
check "run.sh succeeds" test "$status" -eq 0
check "run.sh shows the installing stage" contains "$output" "==> Installing the packages VelquorinMail needs to run ... done"
check "run.sh shows the build's percentage" contains "$output" " 75%"
check "run.sh shows the build's end" contains "$output" "... done"
check "run.sh says it starts the servers" contains "$output" "==> Starting the sandbox servers"
check "run.sh starts the sandbox" contains "$output" "sandbox --folder $work/sandbox"
check "the compiler's output stays out of sight" test -z "$(grep -F 'compiler chatter' <<<"$output")"
check "the compiler's output is in .logs/build.log" \
  grep -qF "compiler chatter 4" "$root/.logs/build.log"
check "run.sh asks only for the run set" grep -qx "dpkg-query -W -f=\${Status} cmake" "$calls"
check "run.sh asks nothing about the test tools" test -z "$(grep -F googletest "$calls")"
check "run.sh builds the desktop program too" \
  grep -q -- "--target velquorind velquorin-config velquorin-sandbox velquorin$" "$calls"
check "a new build folder is configured without the tests" \
  grep -q "cmake -S . -B $work/build .*-DVQ_BUILD_SANDBOX=ON -DVQ_BUILD_TESTS=OFF" "$calls"

output="$(STUB_BUILD_FAILS=1 bash "$root/scripts/run.sh" --workdir "$work/empty" \
  --build-dir "$work/build2" --sandbox-dir "$work/sandbox" 2>&1)"
status=$?
check "a failed build ends run.sh with the build's status" test "$status" -eq 1
check "a failed build is said on its stage's line" contains "$output" "... failed (exit status 1)"
check "a failed build shows the end of its log" contains "$output" "step3.cpp:1:1: error: boom"
check "a failed build names its log" contains "$output" "$root/.logs/build.log"
check "no server is started after a failed build" test -z "$(grep -F 'sandbox --folder' <<<"$output")"

# Missing packages, run by a user who is not root: install-deps.sh refuses, and run.sh shows why
# from its log and goes no further.
mkdir -p "$work/user"
printf '#!/bin/sh\necho 1000\n' >"$work/user/id"
chmod +x "$work/user/id"
output="$(PATH="$work/user:$PATH" STUB_MISSING=1 bash "$root/scripts/run.sh" \
  --workdir "$work/empty" --build-dir "$work/build3" --sandbox-dir "$work/sandbox" 2>&1)"
status=$?
check "a failed installation ends run.sh" test "$status" -eq 1
check "a failed installation is said on its stage's line" \
  contains "$output" "needs to run ... failed (exit status 1)"
check "a failed installation shows why" contains "$output" "missing packages: build-essential"
check "a failed installation names its log" contains "$output" "$root/.logs/install.log"
check "nothing is built after a failed installation" test ! -e "$work/build3"

[ "$failures" -eq 0 ]
