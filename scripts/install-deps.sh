#!/usr/bin/env bash
# Installs, by Debian package name, what VelquorinMail needs: to build and run it (--run), or
# that and everything the tests and the benchmarks use (--test, the default). Does nothing when it
# is all there already. Run as root on Debian 12.
set -euo pipefail
scripts="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=scripts/project-version.sh
source "$scripts/project-version.sh"

usage() {
  cat <<USAGE
Usage: bash scripts/install-deps.sh [--run | --test] [--list]

Installs the Debian 12 packages that are missing, with apt-get, as root.
  --run      what building and running the gateway needs: compiler, CMake and Ninja, the
             libraries (OpenSSL, libcurl, systemd, Qt 6, toml++), and the POP3 and SMTP servers
             of the local sandbox (Dovecot, Postfix's smtp-sink)
  --test     all of that and what the tests and benchmarks use: GoogleTest, clang and its
             fuzzer, clang-format, Xvfb, Python's aiosmtpd, promtool, bindfs, fetchmail,
             mpop, valgrind, the comparison parsers and npm for the corpora (the default)
  --list     print the packages of the set, one a line, and install nothing
  --help     show this text
  --version  show the version
USAGE
}

set_name=test
list=0
for arg in "$@"; do
  case "$arg" in
    --run) set_name=run ;;
    --test) set_name=test ;;
    --list) list=1 ;;
    -h|--help) usage; exit 0 ;;
    --version) print_version install-deps.sh; exit 0 ;;
    *) echo "install-deps: unknown argument $arg (see bash scripts/install-deps.sh --help)" >&2
      exit 2 ;;
  esac
done

run_packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  libssl-dev openssl ca-certificates
  # sign-in with OAuth2: HTTPS requests and JSON
  libcurl4-openssl-dev nlohmann-json3-dev
  # the service tells systemd how it is (notify protocol, watchdog, journal fields)
  libsystemd-dev
  # desktop program and the configuration tool's TOML
  qt6-base-dev libtomlplusplus-dev
  # the sandbox's real servers: POP3 server and smtp-sink
  dovecot-pop3d postfix
)

test_packages=(
  googletest libgtest-dev libgmock-dev
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  # the desktop program's screenshots and the man pages' check
  xvfb xauth man-db groff-base
  # the SMTP receiver that records what it was given
  python3 python3-aiosmtpd
  # promtool checks the metrics the service exports
  prometheus
  # real-world mail corpora are unpacked with these (npm is added below when missing)
  xz-utils
  # the spool's syncs on a FUSE file system (a bind mount through bindfs) and counted with strace
  bindfs fuse3 strace
  # benchmarks: the peer parsers and the peer gateway
  libgmime-3.0-dev libmimetic-dev fetchmail mpop valgrind time
  # the power-cut test: loop devices, ext4 images, mounts and fsfreeze
  util-linux mount e2fsprogs coreutils
)

packages=("${run_packages[@]}")
if [ "$set_name" = test ]; then
  packages+=("${test_packages[@]}")
  # A machine with its own Node.js already has npm, and Debian's npm package conflicts with it.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
# Postfix is installed for smtp-sink only: it must ask nothing and write no configuration.
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Installing a server package must not start a system daemon: the tests run private instances.
# The hook that prevents it is there only during the installation.
# shellcheck source=scripts/policy-rc-hook.sh
source "$scripts/policy-rc-hook.sh"
without_service_starts "" apt-get install -y -qq --no-install-recommends "${missing[@]}"
