#!/usr/bin/env bash
# Makes sure the Debian packages the door needs to build and test are installed.
# As root it installs what is missing with apt-get; otherwise it names the packages.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libvterm-dev libtelnet-dev zlib1g-dev telnet faketime
          chromium python3-html5lib binkd)
if [ "${1:-}" = "--bench" ]; then packages+=(libbenchmark-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "These Debian packages are missing; install them first (as root):"
  echo "  apt-get install ${missing[*]}"
  exit 1
fi
