#!/usr/bin/env bash
# Transfer benchmark of the protocol clients: RETR of a 50 MB message from a private Dovecot over
# POP3 and POP3S, and SendData of the same message to smtp-sink, on loopback; MB/s and the client's
# peak resident memory. Usage: bench/transfer-bench.sh [build-folder] [megabytes]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
megabytes="${2:-50}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BUILD_BENCH=ON \
  -DVQ_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target transfer_bench -j2
"$build/bench/transfer_bench" "$megabytes"
