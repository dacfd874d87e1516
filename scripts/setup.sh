#!/usr/bin/env bash
# Installs what Quorvel needs to build and run from Debian's packages and
# builds it into ./build (the "default" CMake preset). Extra arguments go to
# the CMake configuration, e.g. -DQUORVEL_WERROR=ON. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh program
cmake --preset default "$@" > /dev/null
cmake --build --preset default -j "$(nproc)"
