#!/usr/bin/env bash
# Mail-flow benchmark on loopback (private Dovecot, smtp-sink), three runs each with medians and
# ratios: the gateway's whole job beside fetchmail (as shipped, and with TCP_NODELAY forced in) and
# mpop's download; wall time, CPU time and peak memory of each. See bench/flow_bench.cpp.
# Usage: bench/flow-bench.sh [build-folder] [count size]...      (default 1000 20000)
#        bench/flow-bench.sh build-folder scale [count]           (kept on the server, 10,000 vs 1,000)
#        bench/flow-bench.sh build-folder large [size]            (one message of 1 GiB, under 64 MB)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-flow}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BUILD_BENCH=ON \
  -DVQ_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target flow_bench -j2
"$build/bench/flow_bench" "$@"
