#!/usr/bin/env bash
# Sets up and builds Quorvel (without its tests), then starts the desktop
# program from the repository root, where its assets/ folder is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh -DQUORVEL_BUILD_TESTS=OFF
exec ./build/quorvel "$@"
