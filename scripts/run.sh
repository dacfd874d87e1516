#!/usr/bin/env bash
# Sets up and builds Quorvel, then runs it from the repository root, where
# its assets/ folder is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec ./build/quorvel-batch --rolls 200 --position 9,0,0 "$@"
