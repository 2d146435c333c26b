#!/usr/bin/env bash
# Installs, by Debian package name, everything the build, the tests and the benchmarks need.
# Does nothing when it is all there already. Run as root on Debian 12.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  libssl-dev openssl ca-certificates
  # sign-in with OAuth2: HTTPS requests and JSON
  libcurl4-openssl-dev nlohmann-json3-dev
  # the service tells systemd how it is (notify protocol, watchdog, journal fields)
  libsystemd-dev
  googletest libgtest-dev libgmock-dev
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  # desktop program and headless tools
  qt6-base-dev libtomlplusplus-dev xvfb xauth
  # real peers for the tests: POP3 server, SMTP receivers
  dovecot-pop3d postfix python3 python3-aiosmtpd
  # promtool checks the metrics the service exports
  prometheus
  # real-world mail corpora are unpacked with these (npm is added below when missing)
  xz-utils
  # benchmarks: the peer parsers and the peer gateway
  libgmime-3.0-dev libmimetic-dev fetchmail mpop valgrind time
)

# A machine with its own Node.js already has npm, and Debian's npm package conflicts with it.
command -v npm >/dev/null 2>&1 || packages+=(npm)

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

# Postfix is installed for smtp-sink only: it must ask nothing and write no configuration.
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Installing a server package must not start a system daemon: the tests run private instances.
# The hook that prevents it is there only during the installation.
# shellcheck source=scripts/policy-rc-hook.sh
source "$(dirname "${BASH_SOURCE[0]}")/policy-rc-hook.sh"
without_service_starts "" apt-get install -y -qq --no-install-recommends "${missing[@]}"
