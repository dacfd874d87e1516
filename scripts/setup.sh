#!/usr/bin/env bash
# Installs what Quorvel needs to build and run from Debian's packages and
# builds it into ./build (the "default" CMake preset, or the one named by
# --preset NAME as the first arguments: run, bench...), after fetching the
# sources of Bullet and of the math functions into the user's cache
# (scripts/configure.sh). Extra arguments go to the CMake configuration,
# e.g. -DQUORVEL_WERROR=ON. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ "${1:-}" = --preset ]; then
  preset=$2
  shift 2
fi
scripts/packages.sh program
scripts/configure.sh --preset "$preset" "$@" > /dev/null
cmake --build --preset "$preset" -j "$(nproc)"
