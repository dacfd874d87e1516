#!/usr/bin/env bash
# Sets up and builds Quorvel (without its tests) into build-run/, a folder
# of its own so that it never takes the tests' options or gives them its
# own, then starts the desktop program from the repository root, where its
# assets/ folder is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --preset run
exec ./build-run/quorvel "$@"
