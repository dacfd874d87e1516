#!/usr/bin/env bash
# Sets up and builds Quorvel and its tests with warnings as errors, then runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh program tests
scripts/setup.sh -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_WERROR=ON
ctest --preset default -j "$(nproc)"
