#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: runs every fuzz target of a VQ_FUZZ build for SECONDS each,
# starting from its seed folder tests/fuzz/seeds/<target> when there is one. A crash, a leak or a
# sanitizer report ends the run with a non-zero exit code.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/project-version.sh
source "$root/scripts/project-version.sh"
case "${1:-}" in
  -h|--help)
    echo "Usage: bash scripts/run-fuzzers.sh BUILD_DIR SECONDS"
    echo "Runs every fuzz target of a build configured with -DVQ_FUZZ=ON for SECONDS each."
    exit 0 ;;
  --version) print_version run-fuzzers.sh; exit 0 ;;
esac
if [ $# -ne 2 ]; then
  echo "Usage: bash scripts/run-fuzzers.sh BUILD_DIR SECONDS (see --help)" >&2
  exit 2
fi
build="$1"; seconds="$2"
found=0
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  found=1
  name="$(basename "$target")"
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=()
  [ -d "$root/tests/fuzz/seeds/$name" ] && seeds+=("$root/tests/fuzz/seeds/$name")
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "${seeds[@]}" 2>"$work/log" || {
      tail -n 60 "$work/log"; echo "fuzz target $name failed" >&2; exit 1; }
  grep -E '^(stat::number_of_executed_units|Done)' "$work/log" || true
done
[ "$found" -eq 1 ] || echo "no fuzz targets built"
