#!/usr/bin/env bash
# Builds the Debian package of the door with Debian's own tools (dpkg-buildpackage, debhelper)
# from a copy of the committed tree and prints the package's path. As root it installs the
# build dependencies first; otherwise it names the packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

packages=(dpkg-dev debhelper fakeroot cmake ninja-build g++ pkg-config libncurses-dev
          libtelnet-dev zlib1g-dev libssl-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
      { apt-get update >&2 && apt-get install -y --no-install-recommends "${missing[@]}" >&2; }
  else
    echo "These Debian packages are missing; install them first (as root):" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# The package is built from the tree's own files (tracked, or new and not ignored), never from
# build folders or other leftovers.
work="$top/build/package"
rm -rf "$work"
mkdir -p "$work/src"
if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [ -f "$file" ]; then cp --parents -t "$work/src" "$file"; fi
    done
else
  tar --exclude=./build --exclude=./run -cf - . | tar -C "$work/src" -xf -
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
  { tail -n 40 "$work/build.log" >&2; echo "The package build failed; see $work/build.log" >&2; exit 1; }
ls "$work"/fivedraw_*.deb
