#!/usr/bin/env bash
# parse-bench.sh [BUILD_DIR]: builds and runs the parse benchmark side by side: our message model,
# GMime 3 and mimetic each parse the real-world corpus held in memory and read From/To/Cc,
# Message-ID, Date and every Received "for" mailbox. Prints messages/s and MB/s (per second of
# CPU time, one core) for each and the ratios to ours.
#   BENCH_SECONDS=S   CPU seconds per parser (default 3)
#   BENCH_CALLGRIND=1 also count instructions per message with callgrind (one pass each, slow)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
seconds="${BENCH_SECONDS:-3}"
cd "$root"

bash scripts/fetch-corpora.sh
if [ -e "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DVQ_BUILD_BENCH=ON >/dev/null   # keep the folder's other settings
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BUILD_BENCH=ON \
    -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_UI=OFF >/dev/null
fi
programs=(parse_bench_vq parse_bench_gmime parse_bench_mimetic)
cmake --build "$build" -j2 --target "${programs[@]}"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for program in "${programs[@]}"; do
  "$build/bench/$program" --seconds "$seconds" | tee -a "$results"
done

echo
awk '
  { for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    name[NR] = f["parser"]
    mps[NR] = f["messages"] * f["passes"] / f["cpu_s"]
    mbs[NR] = f["bytes"] * f["passes"] / f["cpu_s"] / 1e6
    vals[NR] = f["values"] }
  END {
    printf "%-8s %12s %9s %10s %16s\n", "parser", "messages/s", "MB/s", "vs ours", "values per pass"
    for (i = 1; i <= NR; i++)
      printf "%-8s %12.0f %9.1f %9.2fx %16d\n", name[i], mps[i], mbs[i], mps[i] / mps[1], vals[i]
    printf "(vs ours: the peer'"'"'s speed divided by ours; below 1 means ours is faster)\n"
  }' "$results"

if [ "${BENCH_CALLGRIND:-0}" = 1 ]; then
  echo
  echo "instructions per message (callgrind, one pass, measured loop only):"
  for program in "${programs[@]}"; do
    out="$build/bench/callgrind.$program"
    line="$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
      --toggle-collect='*MeasurePasses*' "$build/bench/$program" --passes 1 2>"$out.log")"
    messages="$(sed -n 's/.*messages=\([0-9]*\).*/\1/p' <<<"$line")"
    total="$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
    printf "%-20s %14d instructions  %10.0f per message\n" "$program" "$total" \
      "$(awk -v t="$total" -v m="$messages" 'BEGIN { print t / m }')"
  done
fi
