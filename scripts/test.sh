#!/usr/bin/env bash
# Builds VelquorinMail and runs every test: the ordinary build (unit, corpus, peers, ui tests),
# the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets
# for a bounded time. Run as root on Debian 12 from anywhere; exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/project-version.sh
source scripts/project-version.sh

usage() {
  cat <<EOF
Usage: bash scripts/test.sh [--help | --version]

Installs the Debian packages VelquorinMail needs to build, run and test it (the run set of
scripts/install-deps.sh and the test tools), fetches the mail corpora into .cache/, and runs, in
this order: the conventions check, the fuzz targets for \$VQ_FUZZ_SECONDS seconds each (default
60) in build-fuzz/, the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer in
build-asan/ (built with clang, whose thread-safety analysis fails the build on shared state
touched without its lock), the run-control tests under ThreadSanitizer in build-tsan/, and every
test (unit, corpus, peers, ui, mounts, powercut) in build/. Run as root on Debian 12; exits
non-zero on the first failure.

Options:
  --help     show this text
  --version  show the version
EOF
}

case "${1:-}" in
  "") ;;
  -h|--help) usage; exit 0 ;;
  --version) print_version test.sh; exit 0 ;;
  *) echo "test.sh: unknown argument $1 (see bash scripts/test.sh --help)" >&2; exit 2 ;;
esac
jobs="$(nproc)"
# Let ccache reuse objects built in another checkout of the project on this machine.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

bash scripts/install-deps.sh --test
bash scripts/fetch-corpora.sh

step() { printf '\n=== %s\n' "$*"; }

step "conventions (formatting, no Qt below ui/)"
bash scripts/check-conventions.sh

step "fuzz targets (clang, libFuzzer, ASan+UBSan)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVQ_FUZZ=ON -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_UI=OFF -DVQ_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
bash scripts/run-fuzzers.sh build-fuzz "${VQ_FUZZ_SECONDS:-60}"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang, -Wthread-safety)"
# A folder configured with another compiler is made anew: reconfigured in place, CMake would drop
# the options along with the compiler.
if [ -f build-asan/CMakeCache.txt ] &&
  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?clang++$' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVQ_SANITIZE=ON -DVQ_BUILD_UI=OFF -DVQ_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L unit --output-on-failure -j"$jobs"

step "run-control tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_TSAN=ON -DVQ_BUILD_UI=OFF \
  -DVQ_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target runcontrol_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/runcontrol/runcontrol_tests

step "all tests"
# The tests stated, for a build folder that scripts/run.sh configured without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_WERROR=ON -DVQ_BUILD_TESTS=ON \
  >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
