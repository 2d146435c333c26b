# The one check of the shell tests: sourced, it counts the failed conditions in `failures`.
# A test ends with `[ "$failures" -eq 0 ]`.
failures=0

check() {  # check DESCRIPTION CONDITION...
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
