#!/usr/bin/env bash
# Installs what Quorvel needs to build and run from Debian's packages and
# builds it into ./build (the "default" CMake preset), after fetching the
# sources of Bullet and of the math functions into the user's cache
# (scripts/configure.sh). Extra arguments go to the CMake configuration,
# e.g. -DQUORVEL_WERROR=ON. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh program
scripts/configure.sh --preset default "$@" > /dev/null
cmake --build --preset default -j "$(nproc)"
