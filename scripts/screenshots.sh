#!/usr/bin/env bash
# Saves PNG screenshots of the desktop program into the folder given as the argument: the main
# window of a running gateway with activity rows, each page of the configuration dialog, both
# editors and the About box, drawn under a virtual X server (Xvfb) from a sample work folder.
#   scripts/screenshots.sh OUTPUT-FOLDER
# The build folder is $VQ_BUILD_DIR (default: build); it is configured when missing.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTPUT-FOLDER" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
build="${VQ_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target vq_ui_screens -j2 >/dev/null

# The tool chooses nothing from the environment but the display Xvfb provides.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/ui/vq_ui_screens" "$out"
