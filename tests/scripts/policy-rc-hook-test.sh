#!/usr/bin/env bash
# The service-start hook of install-deps.sh, on a fake root: there while the command runs, gone
# after it on every way out (success, failure, exit, signal), and a hook of the machine's own is
# never touched. Usage: policy-rc-hook-test.sh PATH/TO/scripts/policy-rc-hook.sh
# The shell code given to run_in_shell expands in the inner shell.
# shellcheck disable=SC2016
set -uo pipefail
library="$1"
# shellcheck source=/dev/null
source "$(dirname "${BASH_SOURCE[0]}")/check-lib.sh"

fake_root() {
  local root
  root="$(mktemp -d)"
  mkdir -p "$root/usr/sbin"
  echo "$root"
}

# Runs `without_service_starts ROOT COMMAND...` in a shell of its own, as install-deps.sh does.
run_in_shell() {  # run_in_shell ROOT SHELL-CODE
  bash -c "set -euo pipefail; source '$library'; $2" _ "$1"
}

root="$(fake_root)"
run_in_shell "$root" 'without_service_starts "$1" bash -c "test -x \"$1/usr/sbin/policy-rc.d\" && ! \"$1/usr/sbin/policy-rc.d\"; test \$? -eq 0"'
check "the hook is there and refuses during the command" test $? -eq 0
check "the hook is gone after a command that succeeded" test ! -e "$root/usr/sbin/policy-rc.d"

run_in_shell "$root" 'without_service_starts "$1" bash -c "\"$1/usr/sbin/policy-rc.d\"; exit \$?"'
check "the hook exits 101 (no service started)" test $? -eq 101
check "the hook is gone after a command that failed" test ! -e "$root/usr/sbin/policy-rc.d"

run_in_shell "$root" 'quit() { exit 7; }; without_service_starts "$1" quit'
check "an exit during the command keeps its status" test $? -eq 7
check "the hook is gone after an exit" test ! -e "$root/usr/sbin/policy-rc.d"

for signal in TERM INT HUP; do
  run_in_shell "$root" "without_service_starts \"\$1\" kill -s $signal \$\$; echo not reached"
  status=$?
  check "$signal ends the script by that signal" test "$status" -eq $((128 + $(kill -l "$signal")))
  check "the hook is gone after $signal" test ! -e "$root/usr/sbin/policy-rc.d"
done

printf '#!/bin/sh\n# the machine'"'"'s own\nexit 0\n' >"$root/usr/sbin/policy-rc.d"
before="$(cat "$root/usr/sbin/policy-rc.d")"
run_in_shell "$root" 'without_service_starts "$1" false'
check "the command's failure is returned with a hook of the machine's own" test $? -eq 1
check "a hook of the machine's own is left as it was" test "$(cat "$root/usr/sbin/policy-rc.d")" = "$before"

rm -rf -- "$root"
[ "$failures" -eq 0 ]
