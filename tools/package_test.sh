#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no errors), lints the man page, unpacks
# the package into a scratch folder and plays whole calls with the unpacked door through the
# end-to-end tests' caller, and checks that its --check names the package's samples. Needs the end-to-end tests built in build/release (tools/test.sh
# builds them first).
set -euo pipefail
cd "$(dirname "$0")/.."

for p in lintian mandoc; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    if [ "$(id -u)" -eq 0 ]; then
      echo "Installing: $p"
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$p" >/dev/null
    else
      echo "Install $p first (as root): apt-get install $p" >&2
      exit 1
    fi
  fi
done

deb=$(tools/package.sh)
echo "Package: $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lintian" "$work/unpacked"

# lintian refuses nothing that is only a warning; an error fails the check. Its caches go
# to a temporary folder of its own, removed with the rest.
report=$(TMPDIR="$work/lintian" lintian --pedantic "$deb" 2>&1 | grep -v '^running with root' || true)
[ -n "$report" ] && printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^E:'; then
  echo "lintian found errors in $deb" >&2
  exit 1
fi

scratch="$work/unpacked"
dpkg-deb -x "$deb" "$scratch"
door="$scratch/usr/games/fivedraw"
[ -x "$door" ] || { echo "The package holds no $door" >&2; exit 1; }
for sample in FIVEDRAW.CFG FIVEDRAW.INS; do
  [ -f "$scratch/usr/share/games/fivedraw/$sample" ] || { echo "No sample $sample" >&2; exit 1; }
done

# The man page as installed: mandoc's lint and groff's warnings find nothing.
page="$scratch/usr/share/man/man6/fivedraw.6.gz"
mandoc -T lint -W warning "$page"
warnings=$(zcat "$page" | groff -ww -z -man -Tutf8 2>&1 || true)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings" >&2
  exit 1
fi

"$door" --version
# Whole calls, and --check naming the samples where the package put them.
FIVEDRAW_DOOR_BINARY="$door" build/release/tests/e2e/test_e2e \
  --gtest_filter='BoardCall.StdioPlaysALocalDoor32OnStandardInputAndOutput:*FullCall*:CheckCommand.TheFixNamesTheSamplesWhereTheyAre'
echo "The package plays."
