#!/usr/bin/env bash
# Makes sure the Debian packages a step needs are installed:
#   tools/deps.sh           building the door, and trying a call (telnet, socat)
#   tools/deps.sh --test    also the tests' packages (what tools/test.sh runs with)
#   tools/deps.sh --bench   also the benchmarks' packages
# As root it installs what is missing with apt-get; otherwise it names the packages.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libtelnet-dev zlib1g-dev libssl-dev telnet
          socat)
case "${1:-}" in
  "") ;;
  --test) packages+=(libgtest-dev libvterm-dev faketime systemd iproute2 chromium python3-html5lib
          clang libclang-rt-dev binkd asciinema) ;;
  --bench) packages+=(libbenchmark-dev libvterm-dev faketime) ;;
  *) echo "Usage: tools/deps.sh [--test|--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing; install them first (as root):"
  echo "  apt-get install ${missing[*]}"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing ${missing[*]} (apt-get prints its progress; this can take a few minutes)"
# The package lists may be old or missing on a fresh machine: fetch them once when the
# first try finds nothing to install.
if ! apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "Updating the package lists, then installing again"
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
