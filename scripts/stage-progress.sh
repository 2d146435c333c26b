# shellcheck shell=bash
# Sourced by run.sh: one line on the terminal for each stage of a long job, the stage's own output
# (apt-get's, the compiler's) kept in a log file, and the end of that log shown when it fails.
#
# stage_line TEXT              a stage that shows its own output: "==> TEXT"
# stage_run TEXT LOG CMD...    runs CMD with its output appended to LOG: "==> TEXT ... done"; on a
#                              failure the last lines of LOG, and the script ends with CMD's status
# stage_build TEXT LOG CMD...  the same for a Ninja build, showing the share of its steps done (on
#                              a terminal, in place: "==> TEXT ...  42%")

stage_tail_lines=40

stage_line() {
  printf '==> %s\n' "$1"
}

stage_failed() {  # stage_failed LOG STATUS
  printf ' failed (exit status %s)\n' "$2"
  echo "--- the last lines of $1:"
  tail -n "$stage_tail_lines" "$1"
  echo "--- (all of it is in $1)"
  exit "$2"
}

stage_run() {
  local text="$1" log="$2"
  shift 2
  printf '==> %s ...' "$text"
  local status=0
  "$@" >>"$log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 0 ] || stage_failed "$log" "$status"
  printf ' done\n'
}

# Copies the build's output to LOG and turns Ninja's "[N/M] ..." lines into a percentage.
stage_follow() {  # stage_follow TEXT LOG
  local text="$1" log="$2" line percent shown=-1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [ -t 1 ] || continue
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]] && [ "${BASH_REMATCH[2]}" -gt 0 ]; then
      percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
      if [ "$percent" -ne "$shown" ]; then
        printf '\r==> %s ... %3d%%' "$text" "$percent"
        shown=$percent
      fi
    fi
  done
}

stage_build() {
  local text="$1" log="$2"
  shift 2
  printf '==> %s ...' "$text"
  local status=0
  # Under pipefail the pipeline fails with the build's status; the loop itself never fails.
  if "$@" 2>&1 </dev/null | stage_follow "$text" "$log"; then
    status=0
  else
    status=$?
  fi
  [ "$status" -eq 0 ] || stage_failed "$log" "$status"
  if [ -t 1 ]; then
    printf '\r==> %s ... done\033[K\n' "$text"
  else
    printf ' done\n'
  fi
}
