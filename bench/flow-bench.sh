#!/usr/bin/env bash
# Mail-flow benchmark: one download pass and one upload pass moving 1000 messages of about 20 KB
# and 20 of about 5 MB from a private Dovecot to smtp-sink on loopback, with fetchmail (as shipped)
# moving the same mailboxes beside it; wall time, CPU time and peak memory of each.
# Usage: bench/flow-bench.sh [build-folder] [count size]...
#        bench/flow-bench.sh build-folder large [size]   (one message of 1 GiB, under 64 MB)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-flow}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BUILD_BENCH=ON \
  -DVQ_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target flow_bench -j2
"$build/bench/flow_bench" "$@"
