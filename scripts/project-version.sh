# shellcheck shell=bash
# Sourced by the scripts: the one version of the project, as the top CMakeLists.txt gives it to
# every program, so that a script and the programs it builds never name two versions.
#
# project_version         prints "0.1.0"
# print_version NAME      prints "NAME 0.1.0", as the programs' --version does

project_version() {
  sed -n 's/^project(VelquorinMail VERSION \([0-9][0-9.]*\).*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}

print_version() {
  echo "$1 $(project_version)"
}
