# shellcheck shell=bash
# Sourced by install-deps.sh: runs a command while the system refuses to start services, and
# leaves the system's own policy as it was.
#
# without_service_starts ROOT COMMAND...
#   Runs COMMAND with ROOT/usr/sbin/policy-rc.d in place, which tells invoke-rc.d to start no
#   service (exit 101), so that installing a server package starts no system daemon. ROOT is "" for
#   the running system. A hook that is already there belongs to the machine: it is used and left
#   alone. A hook written here is removed when COMMAND ends, whether it succeeds or fails, and also
#   when the script is interrupted (INT, TERM, HUP) or exits; otherwise every later upgrade on the
#   machine would stop restarting its services. Returns COMMAND's status.

policy_hook_written=""

remove_policy_hook() {
  if [ -n "$policy_hook_written" ]; then
    rm -f -- "$policy_hook_written"
    policy_hook_written=""
  fi
}

without_service_starts() {
  local hook="$1/usr/sbin/policy-rc.d"
  shift
  if [ -e "$hook" ] || [ -L "$hook" ]; then
    "$@"
    return
  fi
  # Removed on every way out, then the signal takes its usual course.
  trap remove_policy_hook EXIT
  local signal
  for signal in INT TERM HUP; do
    # shellcheck disable=SC2064  # the signal's name is meant to be expanded now
    trap "remove_policy_hook; trap - $signal EXIT; kill -s $signal \$\$" "$signal"
  done
  policy_hook_written="$hook"
  printf '#!/bin/sh\nexit 101\n' >"$hook"
  chmod 755 "$hook"
  local status=0
  "$@" || status=$?
  remove_policy_hook
  trap - EXIT INT TERM HUP
  return "$status"
}
