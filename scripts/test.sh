#!/usr/bin/env bash
# Sets up and builds Quorvel with warnings as errors, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
QUORVEL_CMAKE_ARGS="-DQUORVEL_WERROR=ON" scripts/setup.sh
cd build
ctest --output-on-failure -j "$(nproc)"
